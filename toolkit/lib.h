// Text lines, FASTQ records, substring copies, reverse complement and the approximate
// substring search shared by both programs.
//
// Reading one FASTQ record: fgetline (header), GetSeq (sequence, up to the "+"), fgetline
// (separator), GetSeqQual (as many quality characters as the sequence has). Afterwards the
// stream stands at the first character of the next record or at end of input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input_stream.h"

// Reads one line into `line` (without its break) and returns its length. LF, CR, CR LF and
// LF CR each end a line; end of input ends the last one.
int fgetline(InputStream& in, std::string& line);

// Splits `text` into the maximal runs of characters other than space and tab; returns the
// number of fields. Every other character, CR and LF included, belongs to a field.
int splitline(std::string_view text, std::vector<std::string>& fields);

// The characters from `start` up to, not including, `end`, after these adjustments in order:
// negative start -> 0, negative end -> length, swap when end < start, end beyond the text ->
// length, start beyond the text -> 0.
std::string CopyStr(std::string_view text, int start, int end);

// The same adjustments, as an offset and a length into `text`.
struct Span {
  int start;
  int length;
};
Span CopyStrSpan(std::size_t text_length, int start, int end);

// Reads a sequence, however many lines it spans, up to the "+" that starts the separator line
// (left in the stream) or the end of input. Line breaks are dropped.
void GetSeq(InputStream& in, std::string& seq);

// Stores up to `count` characters that are not CR or LF (fewer only at end of input), then skips
// the line breaks that follow and leaves the stream at the next other character.
int GetSeqQual(InputStream& in, int count, std::string& qual);

// Reverse complement. A C G T U N and the IUPAC codes R Y K M S W B V D H map in both cases,
// every other byte maps to N. Null or empty input prints a message and gives an empty result.
std::string reverse_seq(std::string_view s);
// The same into a caller's string, for loops that must not allocate.
void reverse_seq_into(std::string_view s, std::string& out);

// Offset of `query` in `target`, found exactly or through a global alignment whose similarity
// reaches `min_similarity` with at most `max_gap` gap columns inside the query's span; the
// length of `target` when it is not found.
int SearchSubSeq(std::string_view target, std::string_view query, int max_gap,
                 float min_similarity);

// The least number of identical columns with which an alignment of a query of this length
// reaches min_similarity (identities over the query length, in single precision, as the search
// computes it); -1 when no count does (a threshold above 1 or not a number).
int least_identities(int query_length, float min_similarity);

// How the searches of the calling thread were settled, for benchmarks and reports.
struct SearchStats {
  std::uint64_t calls = 0;
  std::uint64_t exact = 0;           // found verbatim
  std::uint64_t bound_rejected = 0;  // no substring close enough: alignment skipped
  std::uint64_t aligned = 0;         // alignment run
};
SearchStats& search_stats();

// SearchSubSeq without the edit-distance bound in front of the alignment; for the tests and
// benchmarks that show both give the same answers.
int SearchSubSeqUnbounded(std::string_view target, std::string_view query, int max_gap,
                          float min_similarity);

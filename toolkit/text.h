// Text lines, fields, substring copies, and the four-call FASTQ record protocol.
//
// Reading one FASTQ record by protocol: fgetline (header), get_seq (sequence, up to the "+"),
// fgetline (separator), get_seq_qual (as many quality characters as the sequence has).
// Afterwards the stream stands at the first character of the next record or at end of input.
// FastqReader (fastq_reader.h) is the record reader that also recovers from damaged records.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/input_stream.h"

namespace toolkit {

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
void get_seq(InputStream& in, std::string& seq);

// Stores up to `count` characters that are not CR or LF (fewer only at end of input), then skips
// the line breaks that follow and leaves the stream at the next other character.
int get_seq_qual(InputStream& in, int count, std::string& qual);

// The text of a printf-style format and its arguments, whole, however long.
std::string format_text(const char* format, va_list args);

}  // namespace toolkit

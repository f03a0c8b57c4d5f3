// Approximate substring search: where a query stands in a target, found exactly or through a
// global alignment that is close enough.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/aligner.h"

namespace toolkit {

// How searches were settled, for benchmarks and reports.
struct SearchStats {
  std::uint64_t calls = 0;
  std::uint64_t exact = 0;           // found verbatim
  std::uint64_t bound_rejected = 0;  // no substring close enough: alignment skipped
  std::uint64_t aligned = 0;         // alignment run
};

// Working memory and counts of one worker's searches.
struct SearchScratch {
  AlignerScratch aligner;
  std::string aligned_target;
  std::string aligned_query;
  std::string suffix;
  SearchStats stats;
};

// Offset of `query` in `target`, found exactly or through a global alignment whose similarity
// reaches `min_similarity` with at most `max_gap` gap columns inside the query's span; the
// length of `target` when it is not found. With `query_codes`, the query's IUPAC codes match
// the bases they stand for (base_matches) wherever bases are compared.
int SearchSubSeq(std::string_view target, std::string_view query, int max_gap, float min_similarity,
                 SearchScratch& scratch, bool query_codes = false);
// The same with the scratch object of the calling thread, whose counts search_stats() gives.
int SearchSubSeq(std::string_view target, std::string_view query, int max_gap,
                 float min_similarity);

// The counts of the calling thread's searches made without a scratch object of their own.
SearchStats& search_stats();

// The least number of identical columns with which an alignment of a query of this length
// reaches min_similarity (identities over the query length, in single precision, as the search
// computes it); -1 when no count does (a threshold above 1 or not a number).
int least_identities(int query_length, float min_similarity);

// SearchSubSeq without the edit-distance bound in front of the alignment; for the tests and
// benchmarks that show both give the same answers.
int SearchSubSeqUnbounded(std::string_view target, std::string_view query, int max_gap,
                          float min_similarity, SearchScratch& scratch, bool query_codes = false);
int SearchSubSeqUnbounded(std::string_view target, std::string_view query, int max_gap,
                          float min_similarity);

}  // namespace toolkit

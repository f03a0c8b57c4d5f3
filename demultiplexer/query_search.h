// One query sought in many targets, as SearchSubSeq seeks it, with a cheap bound in front. Bases
// match as base_matches says: the bound and the gapped-copy test always, SearchSubSeq for a
// query with IUPAC codes; a target in lower case is searched in upper case.
//
// A passing alignment has at least s identities (the least count whose similarity reaches the
// threshold) and at most max_gap gap columns inside the query's span, so the query then lies
// within edit distance n - s + max_gap of some substring of the target. The distance to the
// closest substring is computed bit-parallel (one 64-bit word per target base) from a table of
// the query's bases built once; a target that is farther off is answered "not found" without a
// call. Every other target goes to SearchSubSeq, so the answers are SearchSubSeq's.
//
// When the threshold leaves no room for a non-identity (the M13 tails: 18 bases at 0.95), a
// passing alignment pairs every query base with an equal target base, and its only gap columns
// are target bases inserted inside the query's span. The target then holds a gapped copy of the
// query (at most max_gap bases inserted), which a greedy scan finds; without one the alignment
// is skipped. Most of the targets within the edit-distance bound fail this stricter test.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/search.h"

namespace demultiplexer {

// One worker's working memory for its searches, with its counts: the targets answered through
// a bound alone, and SearchSubSeq's own (search.stats), for benchmarks and reports.
struct QueryScratch {
  toolkit::SearchScratch search;
  std::string upper;  // a read in lower case, upper-cased for the alignment
  std::uint64_t rejections = 0;
};

// The tables of one query, built once; any number of workers search with it at once, each with
// its own scratch.
class QuerySearch {
 public:
  QuerySearch(std::string_view query, int max_gap, float min_similarity);

  // SearchSubSeq(target, query, max_gap, min_similarity).
  int find(std::string_view target, QueryScratch& scratch) const {
    if (bounded_ && !within_bound(target)) {
      ++scratch.rejections;
      return static_cast<int>(target.size());
    }
    return search(target, scratch);
  }
  // SearchSubSeq's answer when it is below `limit`; otherwise some value of at least `limit`.
  int find_below(std::string_view target, int limit, QueryScratch& scratch) const {
    const int not_found = static_cast<int>(target.size());
    if (limit > not_found) return find(target, scratch);  // every answer is below the limit
    if (limit <= 0) return not_found;
    if (bounded_ && !within_bound(head(target, limit))) {
      ++scratch.rejections;
      return not_found;
    }
    return search(target, scratch);
  }

  // The part of `target` that can hold an answer below `limit`. An answer p below the limit
  // means a substring within the bound starts at p (the leftmost occurrence of the aligned
  // suffix repeats the aligned bases there) and spans at most n + max_gap bases, so only the
  // first limit - 1 + n + max_gap bases matter.
  std::string_view head(std::string_view target, int limit) const;
  // False only when no substring of target lies within the bound's edit distance; always true
  // for a query without a bound.
  bool within_bound(std::string_view target) const;
  // within_bound of two queries at once, interleaved so that the two run side by side.
  static void within_bound_both(const QuerySearch& a, std::string_view target_a,
                                const QuerySearch& b, std::string_view target_b, bool& in_a,
                                bool& in_b);
  // SearchSubSeq's answer; for a query whose every base must be an identity, a target without
  // a gapped copy of it is answered "not found" without a call.
  int search(std::string_view target, QueryScratch& scratch) const;
  // Whether some substring of target spells the query with at most max_gap bases inserted,
  // starting and ending with the query's first and last bases.
  bool has_gapped_copy(std::string_view target) const;
  std::string_view query() const { return query_; }
  // Whether a passing alignment needs an identity for every query base (search() then tests
  // for a gapped copy first).
  bool identities_only() const { return identities_only_; }

 private:
  friend class PackedBounds;
  friend class PackedGroupBounds;
  struct Column;
  std::string query_;
  int max_gap_;
  float min_similarity_;
  bool bounded_ = false;          // a bound exists and can reject (at most 64 bases, distance < n)
  bool identities_only_ = false;  // a passing alignment has an identity for every query base
  bool codes_ = false;            // the query holds bytes other than A, C, G and T
  int max_distance_ = 0;
  std::array<std::uint64_t, 256> peq_{};  // per byte value: the query positions holding it
};

}  // namespace demultiplexer

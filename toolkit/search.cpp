// Approximate substring search: an exact search first, then a global alignment judged by its
// similarity and inner gaps. In front of the alignment stands a lossless bound: a passing
// alignment has at least s identities (the least count whose similarity reaches the threshold)
// and at most max_gap gap columns inside the query's span, so the query lies within edit
// distance strlen(query) - s + max_gap of some substring of the target. When no substring is
// that close, the alignment cannot pass and is skipped.
#include "toolkit/search.h"

#include <algorithm>
#include <array>

#include "toolkit/edit_distance.h"
#include "toolkit/nucleotide_codes.h"
#include "toolkit/per_thread.h"

namespace toolkit {

namespace {

// The scratch of the searches made without one of their own, per thread (see per_thread.h).
SearchScratch& thread_scratch() { return PerThread<SearchScratch>::get(); }

// True when some substring of target lies within edit distance k of query. With `query_codes`
// a code also equals every base it stands for (edlib's equalities go both ways, which only
// widens the bound).
bool within_edit_distance(std::string_view target, std::string_view query, int k,
                          bool query_codes) {
  std::array<Equality, 64> equal;  // only the first `equalities` are read
  std::size_t equalities = 0;
  if (query_codes) {
    for (const char code : std::string_view("RYSWKMBDHVN"))
      if (query.find(code) != std::string_view::npos)
        for (const char base : std::string_view("ACGT"))
          if (base_matches(code, base)) equal[equalities++] = {code, base};
    if (query.find('U') != std::string_view::npos) equal[equalities++] = {'U', 'T'};
  }
  return edit_distance_within(query, target, k, EditMode::Infix,
                              std::span(equal.data(), equalities)) >= 0;
}

// The first offset where every query base matches the target's (base_matches), or npos.
std::size_t find_by_codes(std::string_view target, std::string_view query) {
  if (query.size() > target.size()) return std::string_view::npos;
  for (std::size_t p = 0; p + query.size() <= target.size(); ++p) {
    std::size_t i = 0;
    while (i < query.size() && base_matches(query[i], target[p + i])) ++i;
    if (i == query.size()) return p;
  }
  return std::string_view::npos;
}

int aligned_search(std::string_view target, std::string_view query, int max_gap,
                   float min_similarity, SearchScratch& scratch, bool query_codes) {
  const int not_found = static_cast<int>(target.size());
  std::string& aligned_target = scratch.aligned_target;
  std::string& aligned_query = scratch.aligned_query;
  needleman_wunsch(target, query, aligned_target, aligned_query, scratch.aligner, query_codes);
  int gaps = internal_gap2(aligned_query, aligned_target);
  float similarity = alignment_similarity(aligned_query, aligned_target,
                                          static_cast<int>(query.size()), query_codes);
  if (!(similarity >= min_similarity) || gaps > max_gap) return not_found;

  // The target from the first column where both strings hold a base, gaps left out; its
  // leftmost occurrence is the answer (earlier in a repetitive target).
  std::size_t k = 0;
  while (k < aligned_target.size() && (aligned_target[k] == '-' || aligned_query[k] == '-')) ++k;
  std::string& suffix = scratch.suffix;
  suffix.clear();
  for (; k < aligned_target.size(); ++k)
    if (aligned_target[k] != '-') suffix.push_back(aligned_target[k]);
  std::size_t at = target.find(suffix);
  return at == std::string_view::npos ? not_found : static_cast<int>(at);
}

}  // namespace

SearchStats& search_stats() { return thread_scratch().stats; }

int least_identities(int query_length, float min_similarity) {
  if (!(min_similarity <= 1.0f)) return -1;  // above 1 or not a number: no count reaches it
  if (min_similarity <= 0.0f) return 0;
  const float n = static_cast<float>(query_length);
  // The similarity grows with the count, so the search can start just below the threshold.
  int c = std::max(0, static_cast<int>(min_similarity * n) - 1);
  for (; c <= query_length; ++c)
    if (static_cast<float>(c) / n >= min_similarity) return c;
  return -1;
}

int SearchSubSeq(std::string_view target, std::string_view query, int max_gap, float min_similarity,
                 SearchScratch& scratch, bool query_codes) {
  SearchStats& stats = scratch.stats;
  ++stats.calls;
  std::size_t exact = query_codes ? find_by_codes(target, query) : target.find(query);
  if (exact != std::string_view::npos) {
    ++stats.exact;
    return static_cast<int>(exact);
  }
  const int n = static_cast<int>(query.size());
  const int s = least_identities(n, min_similarity);
  const long long k = search_distance_bound(n, s, max_gap);
  if (k < 0 || (k < n && !within_edit_distance(target, query, static_cast<int>(k), query_codes))) {
    ++stats.bound_rejected;
    return static_cast<int>(target.size());
  }
  ++stats.aligned;
  return aligned_search(target, query, max_gap, min_similarity, scratch, query_codes);
}

int SearchSubSeq(std::string_view target, std::string_view query, int max_gap,
                 float min_similarity) {
  return SearchSubSeq(target, query, max_gap, min_similarity, thread_scratch());
}

int SearchSubSeqUnbounded(std::string_view target, std::string_view query, int max_gap,
                          float min_similarity, SearchScratch& scratch, bool query_codes) {
  std::size_t exact = query_codes ? find_by_codes(target, query) : target.find(query);
  if (exact != std::string_view::npos) return static_cast<int>(exact);
  return aligned_search(target, query, max_gap, min_similarity, scratch, query_codes);
}

int SearchSubSeqUnbounded(std::string_view target, std::string_view query, int max_gap,
                          float min_similarity) {
  return SearchSubSeqUnbounded(target, query, max_gap, min_similarity, thread_scratch());
}

}  // namespace toolkit

#include "demultiplexer/query_search.h"

#include <algorithm>

#include "toolkit/edit_distance.h"
#include "toolkit/nucleotide_codes.h"

namespace demultiplexer {

QuerySearch::QuerySearch(std::string_view query, int max_gap, float min_similarity)
    : query_(query), max_gap_(max_gap), min_similarity_(min_similarity) {
  codes_ = query_.find_first_not_of("ACGT") != std::string::npos;
  const int n = static_cast<int>(query_.size());
  if (n == 0 || n > 64 || max_gap < 0) return;
  const int s = toolkit::least_identities(n, min_similarity);
  if (s < 0) return;  // only a verbatim hit can be found: leave it to SearchSubSeq
  identities_only_ = s == n;
  const long long k = toolkit::search_distance_bound(n, s, max_gap);
  if (k >= n) return;  // every target is within reach of an empty substring
  bounded_ = true;
  max_distance_ = static_cast<int>(k);
  peq_ = toolkit::match_positions(query_);
}

std::string_view QuerySearch::head(std::string_view target, int limit) const {
  const long long reach =
      static_cast<long long>(limit) - 1 + static_cast<long long>(query_.size()) + max_gap_;
  if (reach <= 0) return target.substr(0, 0);
  return target.substr(0, static_cast<std::size_t>(reach));
}

// The distance column of the query against the target (edit_distance.h); true once the closest
// substring ending at the base taken in is within reach.
struct QuerySearch::Column {
  const QuerySearch& q;
  toolkit::EditColumn column;

  explicit Column(const QuerySearch& query) : q(query), column(query.query_.size()) {}
  bool step(char c) {
    return column.step(q.peq_[static_cast<unsigned char>(c)]) <= q.max_distance_;
  }
};

bool QuerySearch::within_bound(std::string_view target) const {
  if (!bounded_) return true;
  Column column(*this);
  for (const char c : target)
    if (column.step(c)) return true;
  return false;
}

void QuerySearch::within_bound_both(const QuerySearch& a, std::string_view target_a,
                                    const QuerySearch& b, std::string_view target_b, bool& in_a,
                                    bool& in_b) {
  if (!a.bounded_ || !b.bounded_) {
    in_a = a.within_bound(target_a);
    in_b = b.within_bound(target_b);
    return;
  }
  Column ca(a);
  Column cb(b);
  in_a = false;
  in_b = false;
  const std::size_t common = std::min(target_a.size(), target_b.size());
  std::size_t j = 0;
  for (; j < common && !in_a && !in_b; ++j) {
    in_a = ca.step(target_a[j]);
    in_b = cb.step(target_b[j]);
  }
  // One of the two has reached its bound or the end of the shorter target: finish the other.
  for (std::size_t k = j; !in_a && k < target_a.size(); ++k) in_a = ca.step(target_a[k]);
  for (std::size_t k = j; !in_b && k < target_b.size(); ++k) in_b = cb.step(target_b[k]);
}

bool QuerySearch::has_gapped_copy(std::string_view target) const {
  const std::size_t n = query_.size();
  const std::size_t gaps = static_cast<std::size_t>(max_gap_);
  if (n == 0) return true;
  for (std::size_t p = 0; p < target.size(); ++p) {
    if (!toolkit::base_matches(query_[0], target[p])) continue;
    // Taking each query base at its first occurrence leaves the fewest bases skipped.
    std::size_t i = 1;
    std::size_t skipped = 0;
    for (std::size_t j = p + 1; i < n && j < target.size() && skipped <= gaps; ++j) {
      if (toolkit::base_matches(query_[i], target[j]))
        ++i;
      else
        ++skipped;
    }
    if (i == n && skipped <= gaps) return true;
  }
  return false;
}

int QuerySearch::search(std::string_view read, QueryScratch& scratch) const {
  // The alignment compares bytes: a read in lower case is aligned in upper case.
  std::string_view target = read;
  if (std::any_of(read.begin(), read.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
    scratch.upper.assign(read);
    for (char& c : scratch.upper) c = toolkit::nucleotide_codes::upper(c);
    target = scratch.upper;
  }
  if (identities_only_ && !has_gapped_copy(target)) {
    ++scratch.rejections;
    return static_cast<int>(target.size());
  }
  return toolkit::SearchSubSeq(target, query_, max_gap_, min_similarity_, scratch.search, codes_);
}

}  // namespace demultiplexer

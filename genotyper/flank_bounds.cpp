/*
 * Condenses a flank into base counts, 3-gram sets and per-base position masks, which the pair
 * tests read in place of the query text. Both filters start in a state that lets every target pass
 * and are switched on only at the end of their constructors, so an early return loosens the test
 * but cannot reject a pair.
 */
#include "genotyper/flank_bounds.h"

#include "genotyper/base_code.h"
#include "toolkit/edit_distance.h"
#include "toolkit/search.h"

namespace genotyper {

Composition::Composition(std::string_view flank) {
  std::array<std::size_t, 5> count{};
  for (char c : flank) {
    switch (c) {
      case 'A': ++count[0]; break;
      case 'C': ++count[1]; break;
      case 'G': ++count[2]; break;
      case 'T': ++count[3]; break;
      default: ++count[4]; unbounded = unbounded || c == '-';
    }
  }
  for (std::size_t b = 0; b < count.size(); ++b) {
    // A count of 128 is stored as 0 after the mask, so the flag has to keep it out of the bound.
    if (count[b] > 127) unbounded = true;
    counts |= static_cast<std::uint64_t>(count[b] & 0x7F) << (8 * b);
  }
}

std::uint64_t gram_set(std::string_view text) {
  std::uint64_t set = 0;
  unsigned code = 0;
  int run = 0;  // bases of A, C, G, T ending here
  for (char c : text) {
    const int b = base_code(c);
    if (b < 0) {
      run = 0;
      continue;
    }
    // Six bits hold the last three bases. Any other character restarts the run, so ACNGTA yields
    // GTA alone.
    code = (code << 2 | static_cast<unsigned>(b)) & 63;
    if (++run >= 3) set |= std::uint64_t{1} << code;
  }
  return set;
}

PieceFilter::PieceFilter(std::string_view query, int max_gap, float min_similarity) {
  const int n = static_cast<int>(query.size());
  const int s = toolkit::least_identities(n, min_similarity);
  if (s < 0) return;  // only verbatim occurrences are found
  const long long k = toolkit::search_distance_bound(n, s, max_gap);
  // With at least 3(k + 1) bases, rounding down still leaves 3 per piece: n = 18 and k = 3 cut at
  // 0, 4, 9, 13 and 18.
  if (k < 0 || k + 1 > max_pieces || 3 * (k + 1) > n) return;
  const int pieces = static_cast<int>(k) + 1;
  for (int i = 0; i < pieces; ++i) {
    const auto begin = static_cast<std::size_t>(i * n / pieces);
    const auto end = static_cast<std::size_t>((i + 1) * n / pieces);
    const std::string_view piece = query.substr(begin, end - begin);
    if (piece.find_first_not_of("ACGT") != std::string_view::npos) return;
    masks_[static_cast<std::size_t>(i)] = gram_set(piece);
  }
  pieces_ = pieces;
}

ReachFilter::ReachFilter(std::string_view query, int max_gap, float min_similarity) {
  const int n = static_cast<int>(query.size());
  const int s = toolkit::least_identities(n, min_similarity);
  if (s < 0 || n > max_length) return;
  const long long k = toolkit::search_distance_bound(n, s, max_gap);
  // From k = n on, even an empty substring is near enough, so the test could reject nothing.
  if (k < 0 || k >= n) return;
  for (int i = 0; i < n; ++i) {
    const int b = base_code(query[static_cast<std::size_t>(i)]);
    if (b < 0) {
      equal_ = {};
      return;
    }
    equal_[static_cast<std::size_t>(b)] |= std::uint64_t{1} << i;
  }
  length_ = n;
  k_ = static_cast<int>(k);
}

bool ReachFilter::within_reach(std::string_view target) const {
  if (length_ == 0) return true;
  // The score is the distance of the whole query to the best substring ending at the current
  // base: a substring may start anywhere.
  toolkit::EditColumn column(static_cast<std::size_t>(length_));
  for (char c : target) {
    const int b = base_code(c);
    // A target base outside A, C, G and T matches no query position, hence the empty mask.
    if (column.step(b < 0 ? 0 : equal_[static_cast<std::size_t>(b)]) <= k_) return true;
  }
  return false;
}

QueryBounds::QueryBounds(std::string_view query, int max_gap, float min_similarity)
    : pieces(query, max_gap, min_similarity),
      reach(query, max_gap, min_similarity),
      composition(query),
      need(toolkit::least_identities(static_cast<int>(query.size()), min_similarity)) {}

}  // namespace genotyper

/*
 * Searches one target for two queries at once, within each query's own edit bound, by keeping both
 * bit columns in one 64-bit word. The constructor packs the tables; if a query has no bound or is
 * too long, packed_ is not set and within passes the work to QuerySearch::within_bound_both.
 */
#include "demultiplexer/packed_bounds.h"

#include <algorithm>

namespace demultiplexer {

namespace {

constexpr int half = 32;
constexpr int top[2] = {half - 1, 2 * half - 1};  // the bit of each query's last row

}  // namespace

PackedBounds::PackedBounds(const QuerySearch& a, const QuerySearch& b) {
  const QuerySearch* queries[2] = {&a, &b};
  for (int k = 0; k < 2; ++k) {
    const QuerySearch& q = *queries[k];
    const int n = static_cast<int>(q.query_.size());
    // At most 31 rows leave bit 32 free below the second query; it takes the carry and shifted
    // bits leaving the first half, and masking with used_ drops them.
    if (!q.bounded_ || n >= half) return;
    length_[k] = n;
    max_distance_[k] = q.max_distance_;
  }
  for (int k = 0; k < 2; ++k) {
    // The last row lands on the half's top bit: a query of 20 takes bits 12 to 31, or 44 to 63 as
    // the second.
    const int shift = top[k] + 1 - length_[k];
    for (std::size_t c = 0; c < peq_.size(); ++c) peq_[c] |= queries[k]->peq_[c] << shift;
    used_ |= ((std::uint64_t{1} << length_[k]) - 1) << shift;
  }
  packed_ = true;
}

void PackedBounds::within(const QuerySearch& a, const QuerySearch& b, std::string_view target,
                          std::size_t length_a, std::size_t length_b, bool& in_a,
                          bool& in_b) const {
  length_a = std::min(length_a, target.size());
  length_b = std::min(length_b, target.size());
  if (!packed_) {
    QuerySearch::within_bound_both(a, target.substr(0, length_a), b, target.substr(0, length_b),
                                   in_a, in_b);
    return;
  }
  std::uint64_t pv = used_;
  std::uint64_t mv = 0;
  int score_a = length_[0];
  int score_b = length_[1];
  const int max_a = max_distance_[0];
  const int max_b = max_distance_[1];
  auto step = [&](char c) {
    const std::uint64_t eq = peq_[static_cast<unsigned char>(c)];
    const std::uint64_t xv = eq | mv;
    const std::uint64_t xh = (((eq & pv) + pv) ^ pv) | eq;
    std::uint64_t ph = (mv | ~(xh | pv)) & used_;
    std::uint64_t mh = pv & xh;
    score_a += static_cast<int>((ph >> top[0]) & 1) - static_cast<int>((mh >> top[0]) & 1);
    score_b += static_cast<int>(ph >> top[1]) - static_cast<int>(mh >> top[1]);
    // The zero entering each first row lets a match begin anywhere in the target.
    ph <<= 1;
    mh <<= 1;
    pv = (mh | ~(xv | ph)) & used_;
    mv = ph & xv;
  };
  bool reached_a = false;
  bool reached_b = false;
  const std::size_t common = std::min(length_a, length_b);
  std::size_t j = 0;
  while (j < common) {
    step(target[j++]);
    if ((score_a <= max_a) | (score_b <= max_b)) {
      reached_a = score_a <= max_a;
      reached_b = score_b <= max_b;
      break;
    }
  }
  // One query has reached its bound or the end of its part: go on for the other.
  const std::size_t longest = std::max(length_a, length_b);
  while (j < longest && !((reached_a || j >= length_a) && (reached_b || j >= length_b))) {
    step(target[j]);
    // A flag once set stays set while its score goes on changing, and characters past a query's
    // own length do not count for it.
    reached_a = reached_a || (j < length_a && score_a <= max_a);
    reached_b = reached_b || (j < length_b && score_b <= max_b);
    ++j;
  }
  in_a = reached_a;
  in_b = reached_b;
}

}  // namespace demultiplexer

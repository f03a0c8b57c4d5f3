#include "demultiplexer/packed_group_bounds.h"

#include <algorithm>

namespace demultiplexer {

namespace {

constexpr int half = 32;

using Vector = std::uint64_t __attribute__((vector_size(32)));
using Words = std::array<std::uint64_t, PackedGroupBounds::lanes>;

// What a scan starts from, per lane; the low halves' queries and the high halves' apart.
struct Scan {
  const Words* peq;
  Words used;
  Words score_low;
  Words score_high;
  Words max_low;
  Words max_high;
  Words length_low;
  Words length_high;
};

// The bit-vector columns of all eight queries, one target base at a time. A query has reached
// its bound when the sign bit of max - score is clear at a column before its length, which
// the sign bit of j - length tells; the sign bits of the `reached` words collect that.
[[gnu::always_inline]] inline void scan_columns(const Scan& s, std::string_view target,
                                                std::size_t columns, Words& reached_low,
                                                Words& reached_high) {
  auto load = [](Vector& v, const Words& words) { __builtin_memcpy(&v, words.data(), sizeof v); };
  Vector used;
  Vector max_low;
  Vector max_high;
  Vector length_low;
  Vector length_high;
  Vector score_low;
  Vector score_high;
  load(used, s.used);
  load(max_low, s.max_low);
  load(max_high, s.max_high);
  load(length_low, s.length_low);
  load(length_high, s.length_high);
  load(score_low, s.score_low);
  load(score_high, s.score_high);
  Vector pv = used;
  Vector mv = used ^ used;
  Vector low = mv;
  Vector high = mv;
  Vector j = mv;
  for (std::size_t c = 0; c < columns; ++c) {
    Vector eq;
    load(eq, s.peq[static_cast<unsigned char>(target[c])]);
    const Vector xv = eq | mv;
    const Vector xh = (((eq & pv) + pv) ^ pv) | eq;
    Vector ph = (mv | ~(xh | pv)) & used;
    Vector mh = pv & xh;
    score_low += ((ph >> (half - 1)) & 1) - ((mh >> (half - 1)) & 1);
    score_high += (ph >> (2 * half - 1)) - (mh >> (2 * half - 1));
    ph <<= 1;
    mh <<= 1;
    pv = (mh | ~(xv | ph)) & used;
    mv = ph & xv;
    low |= ~(max_low - score_low) & (j - length_low);
    high |= ~(max_high - score_high) & (j - length_high);
    j += 1;
  }
  __builtin_memcpy(reached_low.data(), &low, sizeof low);
  __builtin_memcpy(reached_high.data(), &high, sizeof high);
}

// The same steps compiled for AVX2, where one instruction steps all eight queries, and for the
// baseline; the processor is asked once which one it can run (no ifunc, which the sanitizers'
// start-up does not allow).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
[[gnu::target("avx2")]] void scan_avx2(const Scan& s, std::string_view target, std::size_t columns,
                                       Words& reached_low, Words& reached_high) {
  scan_columns(s, target, columns, reached_low, reached_high);
}
#endif

void scan(const Scan& s, std::string_view target, std::size_t columns, Words& reached_low,
          Words& reached_high) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    scan_avx2(s, target, columns, reached_low, reached_high);
    return;
  }
#endif
  scan_columns(s, target, columns, reached_low, reached_high);
}

}  // namespace

PackedGroupBounds::PackedGroupBounds(const std::array<const QuerySearch*, queries>& group) {
  for (std::size_t q = 0; q < queries; ++q) {
    const QuerySearch* query = group[q];
    if (!query) continue;
    const int n = static_cast<int>(query->query_.size());
    if (!query->bounded_ || n >= half) return;
    length_[q] = n;
    max_distance_[q] = query->max_distance_;
    const int shift = (q % 2 == 0 ? half : 2 * half) - n;
    for (std::size_t c = 0; c < peq_.size(); ++c) peq_[c][q / 2] |= query->peq_[c] << shift;
    used_[q / 2] |= ((std::uint64_t{1} << n) - 1) << shift;
  }
  packed_ = true;
}

void PackedGroupBounds::within(std::string_view target,
                               const std::array<std::size_t, queries>& lengths,
                               std::array<bool, queries>& in) const {
  Scan s{};
  s.peq = peq_.data();
  s.used = used_;
  std::size_t columns = 0;
  for (std::size_t q = 0; q < queries; ++q) {
    // An empty place has no length, so it never reaches a bound.
    const std::size_t length = length_[q] == 0 ? 0 : std::min(lengths[q], target.size());
    columns = std::max(columns, length);
    const std::size_t k = q / 2;
    (q % 2 == 0 ? s.score_low : s.score_high)[k] = static_cast<std::uint64_t>(length_[q]);
    (q % 2 == 0 ? s.max_low : s.max_high)[k] = static_cast<std::uint64_t>(max_distance_[q]);
    (q % 2 == 0 ? s.length_low : s.length_high)[k] = length;
  }
  Words low{};
  Words high{};
  scan(s, target, columns, low, high);
  for (std::size_t k = 0; k < lanes; ++k) {
    in[2 * k] = (low[k] >> 63) != 0;
    in[2 * k + 1] = (high[k] >> 63) != 0;
  }
}

}  // namespace demultiplexer

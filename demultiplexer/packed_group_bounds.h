// The bounds of up to four pairs of short queries over prefixes of one target: each pair packed
// into one 64-bit word as PackedBounds packs it, the four words side by side in one vector, so
// that the primers of four loci are bounded in one pass over R1 (on AVX2 one instruction steps
// all eight).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "demultiplexer/query_search.h"

namespace demultiplexer {

class PackedGroupBounds {
 public:
  static constexpr std::size_t lanes = 4;
  static constexpr std::size_t queries = 2 * lanes;

  // Queries 2k and 2k + 1 share lane k; a null query leaves its place empty (never within).
  explicit PackedGroupBounds(const std::array<const QuerySearch*, queries>& group);

  // False when some query is unbounded or too long to share a word; within() then must not be
  // used.
  bool packed() const { return packed_; }

  // in[q] = query q's within_bound(target.substr(0, lengths[q])).
  void within(std::string_view target, const std::array<std::size_t, queries>& lengths,
              std::array<bool, queries>& in) const;

 private:
  bool packed_ = false;
  std::array<std::uint64_t, lanes> used_{};
  std::array<std::int64_t, queries> length_{};
  std::array<std::int64_t, queries> max_distance_{};
  std::array<std::array<std::uint64_t, lanes>, 256> peq_{};
};

}  // namespace demultiplexer

// The flanks of an SSR hit and the test of whether a hit can take part in a stack.
#pragma once

#include <string_view>

#include "genotyper/records.h"

namespace genotyper {

// Both flanks of a hit, as views into its read sequence. The left flank is the (at most 18)
// bases ending two before the repeat, the right flank the (at most 19) bases starting two after
// it: the base next to each end of the repeat is left out.
struct FlankPair {
  std::string_view left;
  std::string_view right;
};

// Shortest flank with which a hit can seed or join a stack.
inline constexpr std::size_t min_flank_length = 15;

FlankPair cut_flanks(const SsrHit& hit);

// A hit with both positions set, a repeat touching neither end of the read, and two flanks of
// at least min_flank_length bases.
bool is_usable(const SsrHit& hit);
// The first two conditions alone: positions set and the repeat inside the read.
bool has_inner_repeat(const SsrHit& hit);

}  // namespace genotyper

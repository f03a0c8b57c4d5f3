// Stack construction: the hits numbered by stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "genotyper/records.h"

namespace genotyper {

// How much work is worth starting threads for: batches of fewer classes that pass over fewer
// seeds, and fewer flanks, are worked on the calling thread.
struct StackThreading {
  std::size_t classes = 512;
  std::size_t seed_visits = std::size_t{1} << 20;
  std::size_t flanks = 8192;
};

// Numbers the hits: every hit ends with assigned = 1 and a stack number or -1. Returns the
// number of stacks made. The flank comparisons run on `threads` threads; the numbers do not
// depend on it (nor on `threading`).
std::int64_t construct_stacks(HitList& hits, int max_gap, float min_similarity, int threads = 1,
                              const StackThreading& threading = {});

}  // namespace genotyper

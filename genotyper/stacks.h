// Stack construction: the hits numbered by stack.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records.h"

namespace genotyper {

// Numbers the hits: every hit ends with assigned = 1 and a stack number or -1. Returns the
// number of stacks made. The flank comparisons run on `threads` threads; the numbers do not
// depend on it.
std::int64_t construct_stacks(HitList& hits, int max_gap, float min_similarity, int threads = 1);

}  // namespace genotyper

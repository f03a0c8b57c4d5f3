// Stack construction, stack statistics, Depth.txt and the stacks' release.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records.h"

// Numbers the hits: every hit ends with assigned = 1 and a stack number or -1. Returns the
// number of stacks made. The flank comparisons run on `threads` threads; the numbers do not
// depend on it.
std::int64_t ConstructStacks(HitList& hits, int max_gap, float min_similarity, int threads = 1);
// Builds the stacks table from the numbered hits and the catalogue's per-sample counts.
StackTable StatStacks(const HitList& hits, const Catalogue& catalogue,
                      const std::vector<std::string>& sample_names, int nsamples);
void OutputStacks(const StackTable& stacks, const std::vector<std::string>& sample_names,
                  int nsamples, const std::string& path);
void FreeStack(StackTable& stacks);

// Makes the pairs of the run in blocks on worker threads and writes the blocks in order, so the
// files are the same for any number of threads and the run is never held in memory whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model.h"

namespace simulator {

struct RunPaths {
  std::string r1;
  std::string r2;
  std::string truth_pairs;
  std::vector<std::string> sample_fastq;  // empty: not written
};

struct RunCounts {
  std::vector<std::int64_t> cell_pairs;    // SSR pairs per sample and locus
  std::vector<std::int64_t> sample_reads;  // reads in each sample's genotyper input
  std::int64_t ssr = 0, dimer = 0, offtarget = 0;
  std::int64_t damaged_index = 0;
};

inline constexpr std::int64_t kPairsPerBlock = 4096;

RunCounts generate_run(const Design& design, const Settings& settings, const RunPaths& paths);

}  // namespace simulator

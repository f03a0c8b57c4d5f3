// Makes the pairs of the run in blocks on worker threads and writes the blocks in order, so the
// files are the same for any number of threads and the run is never held in memory whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simulator/model.h"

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
  // Per cell and allele (2 * cell + 0 or 1): the SSR pairs of the locus and of its paralog;
  // per cell the primer dimers.
  std::vector<std::int64_t> allele_pairs;
  std::vector<std::int64_t> paralog_pairs;
  std::vector<std::int64_t> cell_dimers;
  std::int64_t ssr = 0, dimer = 0, offtarget = 0, paralog = 0;
  std::int64_t damaged_index = 0;
};

inline constexpr std::int64_t kPairsPerBlock = 4096;

RunCounts generate_run(const Design& design, const Settings& settings, const RunPaths& paths);

}  // namespace simulator

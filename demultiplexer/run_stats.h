// The run statistics that --stats writes as JSON once the run ends, for programs that follow
// Sortaplex (the workflow) to read numbers instead of messages.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "demultiplexer/pair_stream.h"
#include "demultiplexer/records.h"
#include "toolkit/console.h"

namespace demultiplexer {

struct RunStats {
  bool complete = false;    // every stage ended and every output was written
  std::uint64_t pairs = 0;  // pairs read (single-end: reads)
  std::uint64_t with_locus = 0;
  std::uint64_t with_sample = 0;
  std::uint64_t rf_left_out = 0;  // single-end with -D: RF reads not written
  bool single_end = false;
  std::vector<PairStream::FileCounts> inputs;
  // Pairs per sample over all loci, in table order, samples of one name counted together.
  std::vector<std::pair<std::string, std::uint64_t>> samples;

  // Sets `samples` to the table's names with `counts[i]` pairs for the sample at index i.
  void count_samples(const SampleList& table, const std::vector<std::uint64_t>& counts);
};

// The statistics as one JSON object (keys in a fixed order, strings escaped), with the program
// and its version, and a final line break.
std::string stats_json(const RunStats& stats);

// Removes the file an earlier run left at `path`, so that a run that fails leaves none; a file
// that cannot be removed ends the process with a message.
void remove_stats(const std::string& path);

// Writes the statistics under a temporary name beside `path` and renames it to `path`, so that
// the file is complete whenever it exists. False, with "Can not write run statistics FILE:
// ERROR" on standard error, when it cannot be written.
bool write_stats(const std::string& path, const RunStats& stats, toolkit::Console& console);

}  // namespace demultiplexer

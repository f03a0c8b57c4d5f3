// The run log: the lines Sortaplex prints about its stages, written from what the stages
// return, and the closing lines with the exit status.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/console.h"

namespace demultiplexer {

// The size of each of the equal slices that `threads` workers get of `pairs` pairs: pairs /
// threads rounded up; the last non-empty slice may be shorter and the ones after it are empty.
std::size_t slice_size(std::size_t pairs, std::size_t threads);

// What the reading stage returns: the pairs read and the readers' processor time.
struct ReadCounts {
  long long pairs = 0;
  double cpu_seconds = 0;
};

// What the assignment stage returns: the workers' processor time.
struct AssignCounts {
  double cpu_seconds = 0;
};

class RunLog {
 public:
  explicit RunLog(toolkit::Console& console) : console_(console) {}

  // Before the pairs are read.
  void reading();
  // The run holds no pair.
  void no_pairs();
  // The tables are read and the pairs with them (the tables' lines come after the reads', as
  // the loaded run printed them); the slices the workers are nominally given follow.
  void read(const ReadCounts& read, int threads);
  // "thread %d has reads %ld" for every worker, with the size of its slice.
  void slices(int threads, long long pairs);
  // On standard error, as each worker starts and ends.
  void worker_starting(int worker);
  void worker_finished(int worker);
  // The pairs are assigned; writing starts.
  void assigned(long long pairs, double seconds);
  void summary();
  // Single-end RF reads that -D leaves out, on standard error.
  void rf_left_out(std::uint64_t reads);
  // The release lines, then the exit status: 1 when standard output could not be written (with
  // a message) or when `all_written` is false, 0 otherwise.
  int finish(bool all_written);

 private:
  toolkit::Console& console_;
};

}  // namespace demultiplexer

/*
 * Works out how the pairs divide among the workers for the report, and turns the run's outcome
 * into an exit status.
 */
#include "run_report.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace demultiplexer {

std::size_t slice_size(std::size_t pairs, std::size_t threads) {
  // Rounds up without a sum that could overflow: 10 pairs for 4 threads give 2 + 1 = 3. threads
  // must not be zero.
  return pairs / threads + (pairs % threads != 0 ? 1 : 0);
}

void print_slices(int threads, long long pairs, toolkit::Console& console) {
  const auto n = static_cast<std::size_t>(pairs);
  const auto count = static_cast<std::size_t>(threads);
  const std::size_t size = slice_size(n, count);
  for (std::size_t i = 0; i < count; ++i) {
    // The cap at n keeps n - start from wrapping around: 5 pairs on 4 threads have size 2, starts
    // 0, 2, 4, 5 and counts 2, 2, 1, 0.
    const std::size_t start = std::min(i * size, n);
    console.outf("thread %d has reads %ld\n", static_cast<int>(i),
                 static_cast<long>(std::min(size, n - start)));
  }
}

int finish_run(bool all_written, toolkit::Console& console) {
  console.out("Free Primer\nFree reads\nFree index\nFree samples\n");
  // The lines above end standard output (which the console shares), so a failed write of it
  // shows here.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    console.errf("Can not write standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return all_written ? 0 : 1;
}

}  // namespace demultiplexer

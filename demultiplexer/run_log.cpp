/*
 * Prints the stage lines of a run and turns its outcome into the exit status. Stage lines go to
 * standard output and are flushed at several stage boundaries, while worker and left-out messages
 * go to standard error. The slice lines are computed from the totals alone, not from what the
 * workers did.
 */
#include "demultiplexer/run_log.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace demultiplexer {

std::size_t slice_size(std::size_t pairs, std::size_t threads) {
  // The remainder decides the rounding: 10 pairs on 4 threads give 2 + 1 = 3. threads must not be
  // 0.
  return pairs / threads + (pairs % threads != 0 ? 1 : 0);
}

void RunLog::reading() {
  console_.out("read reads\n");
  console_.flush();
}

void RunLog::no_pairs() {
  console_.out("FAIL to read PE read fastq file\n");
  console_.flush();
}

void RunLog::read(const ReadCounts& read, int threads) {
  console_.outf("runtime of READPEREADS: %f seconds\n", static_cast<float>(read.cpu_seconds));
  console_.out("read sample\n");
  console_.out("read primer\n");
  console_.out("assign loci and sample\n");
  slices(threads, read.pairs);
  console_.flush();
}

void RunLog::slices(int threads, long long pairs) {
  const auto n = static_cast<std::size_t>(pairs);
  const auto count = static_cast<std::size_t>(threads);
  const std::size_t size = slice_size(n, count);
  for (std::size_t i = 0; i < count; ++i) {
    // Capping start at n keeps the unsigned n - start from wrapping: 5 pairs on 4 threads have
    // slice size 2, so the starts are 0, 2, 4 and 5 and the sizes 2, 2, 1 and 0.
    const std::size_t start = std::min(i * size, n);
    console_.outf("thread %d has reads %ld\n", static_cast<int>(i),
                  static_cast<long>(std::min(size, n - start)));
  }
}

void RunLog::worker_starting(int worker) { console_.errf("Creating thread %d\n", worker); }

void RunLog::worker_finished(int worker) { console_.errf("thread %d finished\n", worker); }

void RunLog::assigned(long long pairs, double seconds) {
  console_.outf("tot read after joined: %lld\n", pairs);
  console_.outf("runtime of ASSIGNLOCI & ASSIGNSAMPLES: %f seconds\n", static_cast<float>(seconds));
  console_.out("print clean reads\n");
  console_.flush();
}

void RunLog::summary() { console_.out("Print Summary\n"); }

void RunLog::rf_left_out(std::uint64_t reads) {
  // Standard output is flushed first, so that the stage lines come before this message when both
  // streams go to the same place.
  console_.flush();
  console_.errf(
      "%llu single-end reads that start at the reverse primer (RF) not written: with -D every "
      "R1 file holds reads that start at the forward primer\n",
      static_cast<unsigned long long>(reads));
}

int RunLog::finish(bool all_written) {
  console_.out("Free Primer\nFree reads\nFree index\nFree samples\n");
  // The lines above end standard output (which the console shares), so a failed write of it
  // shows here.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    console_.errf("Can not write standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return all_written ? 0 : 1;
}

}  // namespace demultiplexer

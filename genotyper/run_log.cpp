/*
 * Formats the thread shares and hit counts of the search as console lines. share_sizes works out
 * the nominal split in the form print_search_start prints, while print_search_end takes hit counts
 * its caller has gathered.
 */
#include "genotyper/run_log.h"

#include <algorithm>

namespace genotyper {

std::vector<std::size_t> share_sizes(std::size_t reads, std::size_t threads) {
  // Rounds up; threads must be at least 1.
  const std::size_t quota = (reads + threads - 1) / threads;
  std::vector<std::size_t> shares(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    // Clamping begin to reads keeps the unsigned difference from wrapping: 5 reads on 4 threads
    // give a quota of 2 and shares of 2, 2, 1, 0.
    const std::size_t begin = std::min(reads, i * quota);
    shares[i] = std::min(reads, begin + quota) - begin;
  }
  return shares;
}

void print_search_start(const std::vector<std::size_t>& shares, toolkit::Console& console) {
  for (std::size_t i = 0; i < shares.size(); ++i)
    console.outf("thread %zu has reads %zu\n", i, shares[i]);
  console.flush();
  for (std::size_t i = 0; i < shares.size(); ++i) console.errf("Creating thread %zu\n", i);
}

void print_search_end(const std::vector<std::size_t>& share_hits, std::size_t joined,
                      toolkit::Console& console) {
  for (std::size_t i = 0; i < share_hits.size(); ++i)
    console.errf("thread %zu finished, %zu results\n", i, share_hits[i]);
  console.outf("Join %zu results\n", joined);
}

}  // namespace genotyper

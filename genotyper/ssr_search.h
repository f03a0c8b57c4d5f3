// The SSR search over the whole catalogue on worker threads. The catalogue is cut into small
// blocks of reads that the threads take as they go; each block's hits are kept apart and the
// blocks are joined in catalogue order, so the hit list is the same for any thread count.
#pragma once

#include <cstddef>
#include <vector>

#include "genotyper/records.h"
#include "genotyper/repeat_scan.h"
#include "toolkit/console.h"

namespace genotyper {

// What the search returns: the hits of every read of the catalogue, in catalogue order and
// ascending start within a read, and the hits of each thread's nominal share of the reads.
struct SsrSearch {
  HitList hits;
  std::vector<std::size_t> share_hits;
};
// The search on one thread per share (`shares` holds the reads of each, as share_sizes gives
// them, in catalogue order); prints nothing.
SsrSearch scan_catalogue(const Catalogue& catalogue, const std::vector<std::size_t>& shares,
                         const ScanSettings& settings);

// The search on `threads` threads (at least one) with its run log (run_log.h): prints on the
// console's standard output, before the search, "thread %d has reads %d" for each thread's nominal
// share (the catalogue cut into `threads` runs of ceil(N / threads) reads, the last ones shorter or
// empty) and "Join %d results" after it; on its standard error "Creating thread %d" for each thread
// before the search starts and "thread %d finished, %d results" for each share (the hits of its
// reads) when all are done.
HitList search_ssrs(const Catalogue& catalogue, int threads, const ScanSettings& settings,
                    toolkit::Console& console);

}  // namespace genotyper

/*
 * Scans every read of the catalogue for repeats on worker threads and reports the totals.
 * search_ssrs splits the read count into shares, logs them, runs scan_catalogue and logs the
 * result. The shares set the number of threads and the grouping of the reported counts, not which
 * thread scans which read. Workers fill one hit list per block and one count per read; after they
 * finish, a single thread sums the counts by share and joins the lists.
 */
#include "genotyper/ssr_search.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <system_error>
#include <vector>

#include "genotyper/run_log.h"
#include "toolkit/fatal.h"
#include "toolkit/parallel.h"

namespace genotyper {

namespace {

// Reads per block: small enough that threads finish together, large enough that taking a
// block costs nothing next to scanning it.
constexpr std::size_t block_reads = 64;

}  // namespace

SsrSearch scan_catalogue(const Catalogue& catalogue, const std::vector<std::size_t>& shares,
                         const ScanSettings& settings) {
  const std::size_t nthreads = shares.size();
  std::vector<const UniqueSeq*> reads;
  reads.reserve(catalogue.size());
  for (const UniqueSeq& entry : catalogue) reads.push_back(&entry);
  const std::size_t total = reads.size();

  // Rounded up, so 130 reads make 3 blocks, the last holding 2.
  const std::size_t blocks = (total + block_reads - 1) / block_reads;
  std::vector<HitList> block_hits(blocks);
  // One slot per read lets workers store counts without a lock, and lets them be regrouped by
  // share later.
  std::vector<std::uint32_t> hits_of_read(total, 0);
  std::vector<ScanScratch> scratch(nthreads);
  auto scan_block = [&](std::size_t begin, std::size_t end, std::size_t worker) {
    // The division picks the right list only if a range starts on a multiple of block_reads and
    // stays within that block.
    HitList& hits = block_hits[begin / block_reads];
    for (std::size_t r = begin; r < end; ++r) {
      const UniqueSeq& entry = *reads[r];
      ScanSeq scan{entry.id, entry.seq, static_cast<std::uint32_t>(entry.seq.size())};
      const std::size_t before = hits.size();
      hits_of_read[r] =
          static_cast<std::uint32_t>(find_repeats(scan, hits, settings, scratch[worker]));
      // The hits keep their entry, so that counting their reads needs no lookup by sequence.
      for (std::size_t h = before; h < hits.size(); ++h) hits[h].entry = &entry;
    }
  };
  try {
    toolkit::parallel_for(total, static_cast<int>(nthreads), block_reads, scan_block);
  } catch (const std::system_error& e) {  // a worker thread could not be started
    toolkit::dief(1, "ERROR: Can not create thread. return code from pthread_create() is %d\n",
                  e.code().value());
  }

  SsrSearch search;
  search.share_hits.resize(nthreads);
  std::size_t begin = 0;
  for (std::size_t i = 0; i < nthreads; ++i) {
    // Shares are consecutive runs of reads, so their sum must not exceed the read count: r is not
    // checked against hits_of_read.
    for (std::size_t r = begin; r < begin + shares[i]; ++r) search.share_hits[i] += hits_of_read[r];
    begin += shares[i];
  }
  std::size_t joined_size = 0;
  for (const HitList& hits : block_hits) joined_size += hits.size();
  search.hits.reserve(joined_size);
  for (HitList& hits : block_hits) {
    std::move(hits.begin(), hits.end(), std::back_inserter(search.hits));
    // Swapping with an empty list releases the block's storage at once, rather than holding all
    // blocks until the join ends.
    HitList().swap(hits);
  }
  return search;
}

HitList search_ssrs(const Catalogue& catalogue, int threads, const ScanSettings& settings,
                    toolkit::Console& console) {
  const std::size_t nthreads = threads > 0 ? static_cast<std::size_t>(threads) : 1;
  const std::vector<std::size_t> shares = share_sizes(catalogue.size(), nthreads);
  print_search_start(shares, console);
  SsrSearch search = scan_catalogue(catalogue, shares, settings);
  print_search_end(search.share_hits, search.hits.size(), console);
  // The hits are a member of a local, which a plain return would copy.
  return std::move(search.hits);
}

}  // namespace genotyper

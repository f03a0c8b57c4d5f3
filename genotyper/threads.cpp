#include "threads.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "fatal.h"

namespace genotyper {

namespace {

// Runs work(begin, end, worker) over [0, count) in blocks taken in increasing order by
// `threads` workers as each becomes free; the first exception is rethrown on the caller.
template <class Work>
void parallel_for(std::size_t count, int threads, std::size_t block, Work&& work) {
  const std::size_t blocks = (count + block - 1) / block;
  const std::size_t workers =
      std::max<std::size_t>(1, std::min<std::size_t>(blocks, static_cast<std::size_t>(threads)));
  std::atomic<std::size_t> next{0};
  std::mutex failure_mutex;
  std::exception_ptr failure;
  auto run = [&](std::size_t worker) {
    try {
      for (std::size_t b = next++; b < blocks; b = next++)
        work(b * block, std::min(count, (b + 1) * block), worker);
    } catch (...) {
      std::lock_guard<std::mutex> lock(failure_mutex);
      if (!failure) failure = std::current_exception();
      next = blocks;
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(workers - 1);
  try {
    for (std::size_t w = 1; w < workers; ++w) pool.emplace_back(run, w);
  } catch (const std::system_error& e) {
    dief(1, "ERROR: Can not create thread. return code from pthread_create() is %d\n",
         e.code().value());
  }
  run(0);
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

// Reads per block: small enough that threads finish together, large enough that taking a
// block costs nothing next to scanning it.
constexpr std::size_t block_reads = 64;

}  // namespace

HitList SearchSSRs(const Catalogue& catalogue, int threads, const ScanSettings& settings) {
  const std::size_t nthreads = threads > 0 ? static_cast<std::size_t>(threads) : 1;
  std::vector<const Uniq_Seq*> reads;
  reads.reserve(catalogue.size());
  for (const Uniq_Seq& entry : catalogue) reads.push_back(&entry);
  const std::size_t total = reads.size();
  const std::size_t quota = (total + nthreads - 1) / nthreads;
  auto share_size = [&](std::size_t i) {
    const std::size_t begin = std::min(total, i * quota);
    return std::min(total, begin + quota) - begin;
  };
  for (std::size_t i = 0; i < nthreads; ++i)
    std::printf("thread %zu has reads %zu\n", i, share_size(i));
  std::fflush(stdout);
  for (std::size_t i = 0; i < nthreads; ++i) std::fprintf(stderr, "Creating thread %zu\n", i);

  const std::size_t blocks = (total + block_reads - 1) / block_reads;
  std::vector<HitList> block_hits(blocks);
  std::vector<std::uint32_t> hits_of_read(total, 0);
  std::vector<ScanScratch> scratch(nthreads);
  parallel_for(total, static_cast<int>(nthreads), block_reads,
               [&](std::size_t begin, std::size_t end, std::size_t worker) {
                 HitList& hits = block_hits[begin / block_reads];
                 for (std::size_t r = begin; r < end; ++r) {
                   const Uniq_Seq& entry = *reads[r];
                   Scan_Seq scan{entry.id, entry.seq,
                                 static_cast<std::uint32_t>(entry.seq.size())};
                   hits_of_read[r] = static_cast<std::uint32_t>(
                       findRepeats(scan, hits, settings, scratch[worker]));
                 }
               });

  for (std::size_t i = 0; i < nthreads; ++i) {
    const std::size_t begin = std::min(total, i * quota);
    std::size_t found = 0;
    for (std::size_t r = begin; r < begin + share_size(i); ++r) found += hits_of_read[r];
    std::fprintf(stderr, "thread %zu finished, %zu results\n", i, found);
  }
  std::size_t joined_size = 0;
  for (const HitList& hits : block_hits) joined_size += hits.size();
  HitList joined;
  joined.reserve(joined_size);
  for (HitList& hits : block_hits) {
    std::move(hits.begin(), hits.end(), std::back_inserter(joined));
    HitList().swap(hits);
  }
  std::printf("Join %zu results\n", joined_size);
  return joined;
}

void FreeRead(HitList& hits) { HitList().swap(hits); }

}  // namespace genotyper

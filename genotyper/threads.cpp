/*
 * Runs the repeat search in three steps that must follow one another: Create_Thread_Data cuts the
 * catalogue, run_threads fills each entry's hits, and Join_SSR_Results empties those lists into
 * one. The vector of SSR_Thread_Data is the only state passed between the steps. Workers hold
 * references into it, so it must not be resized until run_threads returns.
 */
#include "threads.h"

#include <cstdio>
#include <system_error>
#include <thread>

#include "fatal.h"
#include "repeat_finder.h"

namespace genotyper {

std::vector<SSR_Thread_Data> Create_Thread_Data(int nthreads, const Catalogue& catalogue) {
  const std::size_t threads = nthreads > 0 ? static_cast<std::size_t>(nthreads) : 1;
  std::vector<SSR_Thread_Data> data(threads);
  const std::size_t total = catalogue.size();
  // Rounded up so that no entry is left over: 10 entries on 4 threads give a quota of 3 and runs
  // of 3, 3, 3 and 1, while 5 entries give 2, 2, 1 and 0.
  const std::size_t quota = (total + threads - 1) / threads;
  const Uniq_Seq* at = catalogue.head();
  std::size_t left = total;
  for (std::size_t i = 0; i < threads; ++i) {
    data[i].thread_id = static_cast<int>(i);
    const std::size_t count = left < quota ? left : quota;
    // An empty run starts at null, so it does not depend on where the walk ended after the last
    // entry.
    data[i].reads = CatalogueSlice(count > 0 ? at : nullptr, count);
    for (std::size_t k = 0; k < count; ++k) at = Catalogue::next(at);
    left -= count;
  }
  for (const SSR_Thread_Data& entry : data) {
    std::printf("thread %d has reads %zu\n", entry.thread_id, entry.reads.size());
  }
  return data;
}

void thread_fun(SSR_Thread_Data& entry) {
  entry.hits = SearchSSRs(entry.reads);
  std::fprintf(stderr, "thread %d finished, %zu results\n", entry.thread_id, entry.hits.size());
}

void run_threads(int nthreads, std::vector<SSR_Thread_Data>& data) {
  (void)nthreads;  // one worker per entry of data, as Create_Thread_Data made them
  // Puts the buffered "has reads" lines out before the workers start writing to stderr.
  std::fflush(stdout);
  std::vector<std::thread> workers;
  workers.reserve(data.size());
  for (SSR_Thread_Data& entry : data) {
    std::fprintf(stderr, "Creating thread %d\n", entry.thread_id);
    try {
      workers.emplace_back(thread_fun, std::ref(entry));
    } catch (const std::system_error& e) {
      dief(1, "ERROR: Can not create thread. return code from pthread_create() is %d\n",
           e.code().value());
    }
  }
  for (std::thread& worker : workers) {
    try {
      worker.join();
    } catch (const std::system_error& e) {
      dief(1, "ERROR: Canot Join thread. return code from pthread_join() is %d\n",
           e.code().value());
    }
  }
}

HitList SearchSSRs(const CatalogueSlice& reads) {
  HitList hits;
  for (const Uniq_Seq& entry : reads) {
    Scan_Seq scan{entry.id, entry.seq, static_cast<std::uint32_t>(entry.seq.size())};
    findRepeats(scan, hits);
  }
  return hits;
}

HitList Join_SSR_Results(int nthreads, std::vector<SSR_Thread_Data>& data) {
  (void)nthreads;
  // Summed before the lists are moved from, since their sizes are gone afterwards.
  std::size_t total = 0;
  for (const SSR_Thread_Data& entry : data) total += entry.hits.size();
  HitList joined;
  if (data.size() == 1) {
    joined = std::move(data[0].hits);
  } else {
    joined.reserve(total);
    for (SSR_Thread_Data& entry : data) {
      for (Read& hit : entry.hits) joined.push_back(std::move(hit));
      // Swapping with an empty temporary gives the list's memory back, which clear() would keep.
      HitList().swap(entry.hits);
    }
  }
  std::printf("Join %zu results\n", total);
  return joined;
}

void FreeRead(HitList& hits) { HitList().swap(hits); }

}  // namespace genotyper

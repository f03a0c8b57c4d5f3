/*
 * Splits the loaded pairs into consecutive slices, assigns loci and then samples to each slice on
 * a worker thread, and counts the pairs afterwards. The calls go in the order make_thread_slices,
 * run_threads, join_thread_slices, on the same records. A record refers to the caller's tables and
 * pair list by pointer and span, so these must stay alive, and the list must not be resized, until
 * the join. Workers change pairs in place; as no two slices overlap, the pairs need no lock.
 */
#include "demultiplexer/assignment_threads.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "demultiplexer/locus_assignment.h"
#include "demultiplexer/run_log.h"
#include "demultiplexer/sample_assignment.h"
#include "toolkit/fatal.h"
#include "toolkit/parallel.h"

namespace demultiplexer {

std::vector<ThreadSlice> make_thread_slices(int count, const LocusList& loci, PairList& reads,
                                            const IndexList& forward_indexes,
                                            const IndexList& reverse_indexes,
                                            const SampleList& samples, float min_similarity,
                                            int max_gap, toolkit::Console& console) {
  if (count < 1) toolkit::die(1, "Can not create thread data for multiple threads\n");
  std::vector<ThreadSlice> records;
  try {
    records.resize(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    toolkit::die(1, "Can not create thread data for multiple threads\n");
  }
  // Consecutive slices of n / count pairs, rounded up; the last non-empty slice may be shorter
  // and the records after it get none.
  const std::size_t n = reads.size();
  const std::size_t threads = static_cast<std::size_t>(count);
  // 10 pairs on 4 threads give size 3 and slices of 3, 3, 3 and 1; 4 pairs on 3 threads give 2, 2
  // and 0.
  const std::size_t size = slice_size(n, threads);
  std::span<ReadPair> all(reads);
  for (std::size_t i = 0; i < threads; ++i) {
    ThreadSlice& record = records[i];
    record = ThreadSlice{
        static_cast<int>(i), &loci,   {},      &forward_indexes, &reverse_indexes, &samples,
        min_similarity,      max_gap, &console};
    const std::size_t start = i * size;
    // Past the end of the list n - start would wrap around, so such a record keeps its empty span.
    if (start < n) record.reads = all.subspan(start, std::min(size, n - start));
  }
  RunLog(console).slices(count, static_cast<long long>(n));
  return records;
}

void assign_slice(ThreadSlice& record) {
  // An empty slice skips the work but still reports its end, to match its start line.
  if (!record.reads.empty()) {
    assign_loci(record.reads, *record.loci);
    demultiplexer::assign_samples(record.reads, *record.forward_indexes, *record.reverse_indexes,
                                  *record.samples, record.max_gap, record.min_similarity);
  }
  RunLog(*record.console).worker_finished(record.thread_no);
}

void run_threads(int count, std::vector<ThreadSlice>& records, toolkit::Console& console) {
  if (count < 0 || static_cast<std::size_t>(count) > records.size())
    toolkit::die(1, "Can not allocate enough memory for RUN_THREADS Function\n");
  RunLog log(console);
  // Logged before the workers run, so the start lines stand in thread order.
  for (int i = 0; i < count; ++i) log.worker_starting(i);
  try {
    toolkit::parallel_for(static_cast<std::size_t>(count), count, 1,
                          [&](std::size_t begin, std::size_t end, std::size_t) {
                            for (std::size_t i = begin; i < end; ++i) assign_slice(records[i]);
                          });
  } catch (const std::system_error& e) {  // a worker thread could not be started
    toolkit::dief(1, "ERROR: Can not create thread. return code from pthread_create() is %d\n",
                  e.code().value());
  }
}

void join_thread_slices(int count, std::vector<ThreadSlice>& records, toolkit::Console& console) {
  // The first two tests also ensure that front() exists. Slices fill from the front, so an empty
  // first one means an empty list.
  if (count < 1 || static_cast<std::size_t>(count) > records.size() ||
      records.front().reads.empty())
    toolkit::die(1, "ERROR in Join_Thread_Data, program exit\n");
  // The slices are consecutive spans of one list: joined, they are the list in R1 order.
  long joined = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i)
    joined += static_cast<long>(records[i].reads.size());
  console.outf("tot read after joined: %ld\n", joined);
}

}  // namespace demultiplexer

#include "assignment_threads.h"

#include <pthread.h>

#include <algorithm>
#include <new>

#include "locus_assignment.h"
#include "run_report.h"
#include "sample_assignment.h"
#include "toolkit/fatal.h"

namespace demultiplexer {

namespace {

void* thread_main(void* record) {
  thread_fun(*static_cast<Thread_Data*>(record));
  return nullptr;
}

// Joinable-thread attributes, destroyed on every path.
class JoinableAttributes {
 public:
  JoinableAttributes() {
    pthread_attr_init(&attr_);
    pthread_attr_setdetachstate(&attr_, PTHREAD_CREATE_JOINABLE);
  }
  ~JoinableAttributes() { pthread_attr_destroy(&attr_); }
  JoinableAttributes(const JoinableAttributes&) = delete;
  JoinableAttributes& operator=(const JoinableAttributes&) = delete;
  const pthread_attr_t* get() const { return &attr_; }

 private:
  pthread_attr_t attr_;
};

}  // namespace

std::vector<Thread_Data> Create_Thread_Data(int count, const LocusList& loci, PairList& reads,
                                            const IndexList& forward_indexes,
                                            const IndexList& reverse_indexes,
                                            const SampleList& samples, float min_similarity,
                                            int max_gap, toolkit::Console& console) {
  if (count < 1) toolkit::die(1, "Can not create thread data for multiple threads\n");
  std::vector<Thread_Data> records;
  try {
    records.resize(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    toolkit::die(1, "Can not create thread data for multiple threads\n");
  }
  // Consecutive slices of n / count pairs, rounded up; the last non-empty slice may be shorter
  // and the records after it get none.
  const std::size_t n = reads.size();
  const std::size_t threads = static_cast<std::size_t>(count);
  const std::size_t size = slice_size(n, threads);
  std::span<PE_Read> all(reads);
  for (std::size_t i = 0; i < threads; ++i) {
    Thread_Data& record = records[i];
    record = Thread_Data{
        static_cast<int>(i), &loci,   {},      &forward_indexes, &reverse_indexes, &samples,
        min_similarity,      max_gap, &console};
    const std::size_t start = i * size;
    if (start < n) record.reads = all.subspan(start, std::min(size, n - start));
  }
  for (const Thread_Data& record : records)
    console.outf("thread %d has reads %ld\n", record.thread_no,
                 static_cast<long>(record.reads.size()));
  return records;
}

void thread_fun(Thread_Data& record) {
  if (!record.reads.empty()) {
    AssignLoci(record.reads, *record.loci);
    demultiplexer::assign_samples(record.reads, *record.forward_indexes, *record.reverse_indexes,
                                  *record.samples, record.max_gap, record.min_similarity);
  }
  record.console->errf("thread %d finished\n", record.thread_no);
}

void run_threads(int count, std::vector<Thread_Data>& records, toolkit::Console& console) {
  if (count < 0 || static_cast<std::size_t>(count) > records.size())
    toolkit::die(1, "Can not allocate enough memory for RUN_THREADS Function\n");
  JoinableAttributes attributes;
  std::vector<pthread_t> handles;
  try {
    handles.resize(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    toolkit::die(1, "Can not allocate enough memory for RUN_THREADS Function\n");
  }
  for (int i = 0; i < count; ++i) {
    console.errf("Creating thread %d\n", i);
    const int rc = pthread_create(&handles[static_cast<std::size_t>(i)], attributes.get(),
                                  thread_main, &records[static_cast<std::size_t>(i)]);
    if (rc != 0)
      toolkit::dief(1, "ERROR: Can not create thread. return code from pthread_create() is %d\n",
                    rc);
  }
  for (int i = 0; i < count; ++i) {
    const int rc = pthread_join(handles[static_cast<std::size_t>(i)], nullptr);
    if (rc != 0)
      toolkit::dief(1, "ERROR: Canot Join thread. return code from pthread_join() is %d\n", rc);
  }
}

void Join_Thread_Data(int count, std::vector<Thread_Data>& records, toolkit::Console& console) {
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

// The assignment stage on worker threads: the pairs are cut into consecutive slices of the one
// list, one per thread; each thread assigns loci and then samples over its own slice.
#pragma once

#include <span>
#include <vector>

#include "demultiplexer/records.h"
#include "toolkit/console.h"

namespace demultiplexer {

// The work of one thread. The tables are shared read-only; the slice is its own.
struct ThreadSlice {
  int thread_no;
  const LocusList* loci;
  std::span<ReadPair> reads;  // empty for a thread that gets no pairs
  const IndexList* forward_indexes;
  const IndexList* reverse_indexes;
  const SampleList* samples;
  float min_similarity;       // for the index search
  int max_gap;                // for the index search
  toolkit::Console* console;  // where the thread reports its end
};

// One record per thread, in thread order, each with its slice of `reads`; prints the size of
// every slice on the console's standard output.
std::vector<ThreadSlice> make_thread_slices(int count, const LocusList& loci, PairList& reads,
                                            const IndexList& forward_indexes,
                                            const IndexList& reverse_indexes,
                                            const SampleList& samples, float min_similarity,
                                            int max_gap, toolkit::Console& console);

// Runs the first `count` records on `count` threads and waits for all of them; each thread's
// start and end are reported on the console's standard error.
void run_threads(int count, std::vector<ThreadSlice>& records, toolkit::Console& console);

// The body of one thread: loci, then samples, over the record's slice.
void assign_slice(ThreadSlice& record);

// Checks the slices after the threads and prints the number of pairs joined on the console's
// standard output. The slices are spans of the one list, so the pairs stand in R1 order already.
void join_thread_slices(int count, std::vector<ThreadSlice>& records, toolkit::Console& console);

}  // namespace demultiplexer

/*
 * Checks how a list of read pairs is split over threads, assigned and joined. The slices are views
 * into the caller's list, so the threads' results are read back from that same list. The calls run
 * in a fixed order: make the slices, run the threads, join. Console text is compared as well, with
 * slice sizes and the joined total on the output side and thread progress on the error side.
 */
#include "demultiplexer/assignment_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assign_test_pairs.h"

using namespace demultiplexer;

using namespace assign_test;

namespace {

// One split to check; `sizes` holds the expected slice length for each thread, in thread order.
struct SplitCase {
  std::size_t pairs;
  int threads;
  std::vector<std::size_t> sizes;
};

TEST(CreateThreadData, ConsecutiveSlicesOfRoundedUpSize) {
  const LocusList loci;
  const IndexList forward;
  const IndexList reverse;
  const SampleList samples;
  // The slice size is pairs / threads rounded up: 10 on 4 gives 3, leaving 1 for the last thread,
  // while 9 on 4 is used up after three slices and leaves an empty one.
  const SplitCase cases[] = {{10, 4, {3, 3, 3, 1}},
                             {9, 4, {3, 3, 3, 0}},
                             {2, 5, {1, 1, 0, 0, 0}},
                             {7, 1, {7}},
                             {8, 4, {2, 2, 2, 2}}};
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.pairs) + " pairs on " + std::to_string(c.threads));
    PairList reads(c.pairs);
    toolkit::CapturingConsole console;
    std::vector<ThreadSlice> records =
        make_thread_slices(c.threads, loci, reads, forward, reverse, samples, 0.9F, 3, console);
    const std::string out = console.out_text();
    ASSERT_EQ(records.size(), c.sizes.size());
    std::string expected;
    // Where the next slice has to start; it advances by each slice's length, so a gap or an
    // overlap shows up at the following non-empty slice.
    ReadPair* next = reads.data();
    for (std::size_t i = 0; i < records.size(); ++i) {
      const ThreadSlice& r = records[i];
      EXPECT_EQ(r.thread_no, static_cast<int>(i));
      EXPECT_EQ(r.reads.size(), c.sizes[i]);
      if (!r.reads.empty()) {
        EXPECT_EQ(r.reads.data(), next);  // slices follow each other
      }
      next += r.reads.size();
      EXPECT_EQ(r.loci, &loci);
      EXPECT_EQ(r.forward_indexes, &forward);
      EXPECT_EQ(r.reverse_indexes, &reverse);
      EXPECT_EQ(r.samples, &samples);
      EXPECT_EQ(r.min_similarity, 0.9F);
      EXPECT_EQ(r.max_gap, 3);
      EXPECT_EQ(r.console, &console);
      expected += "thread " + std::to_string(i) + " has reads " + std::to_string(c.sizes[i]) + "\n";
    }
    // Together the slices reach exactly the end of the list, so no pair is left over.
    EXPECT_EQ(next, reads.data() + reads.size());
    EXPECT_EQ(out, expected);
  }
}

PairList assign_with(int threads, const SmallRun& run) {
  // A fresh copy for each call, since assignment changes the pairs; the slices point into it, so
  // it must not be resized before the join.
  PairList reads = run.pairs;
  toolkit::CapturingConsole console;
  std::vector<ThreadSlice> records = make_thread_slices(
      threads, run.loci, reads, run.forward, run.reverse, run.samples, 0.95F, 1, console);
  run_threads(threads, records, console);
  join_thread_slices(threads, records, console);
  const std::string out = console.out_text();
  const std::string err = console.err_text();
  EXPECT_NE(out.find("tot read after joined: " + std::to_string(reads.size()) + "\n"),
            std::string::npos);
  for (int i = 0; i < threads; ++i) {
    EXPECT_NE(err.find("Creating thread " + std::to_string(i) + "\n"), std::string::npos);
    EXPECT_NE(err.find("thread " + std::to_string(i) + " finished\n"), std::string::npos);
  }
  return reads;
}

TEST(RunThreads, JoinedResultIsTheSameForAnyThreadCount) {
  const SmallRun run(60);  // with sequencing errors
  const PairList one = assign_with(1, run);
  long located = 0;
  long sampled = 0;
  for (const ReadPair& p : one) {
    located += p.locus != nullptr;
    sampled += p.sample != nullptr;
  }
  // The fixture exercises every outcome.
  EXPECT_GT(sampled, 100);
  // Some located pairs have no sample, for instance those with F3 and R3, a combination the
  // fixture leaves out.
  EXPECT_LT(sampled, located);
  EXPECT_LT(located, static_cast<long>(one.size()));
  // With 300 pairs, 7 threads get six slices of 43 and one of 42; 301 and 400 threads get one pair
  // each and leave 1 and 100 slices empty.
  for (int threads : {2, 4, 7, 301, 400}) {
    SCOPED_TRACE(threads);
    const PairList many = assign_with(threads, run);
    ASSERT_EQ(many.size(), one.size());
    for (std::size_t i = 0; i < one.size(); ++i) {
      SCOPED_TRACE(one[i].read_id);
      EXPECT_EQ(many[i].read_id, one[i].read_id);
      // Compares addresses, which works because both calls point into the tables of the same
      // `run`.
      EXPECT_EQ(many[i].locus, one[i].locus);
      EXPECT_EQ(many[i].orientation, one[i].orientation);
      EXPECT_EQ(many[i].forward_index, one[i].forward_index);
      EXPECT_EQ(many[i].reverse_index, one[i].reverse_index);
      EXPECT_EQ(many[i].sample, one[i].sample);
      EXPECT_EQ(many[i].r1.sequence(), one[i].r1.sequence());
      EXPECT_EQ(many[i].r2.sequence(), one[i].r2.sequence());
      EXPECT_EQ(many[i].r1.quality(), one[i].r1.quality());
      EXPECT_EQ(many[i].r2.quality(), one[i].r2.quality());
    }
  }
}

TEST(RunThreads, EmptySlicesOnlyReportTheirEnd) {
  const SmallRun run;
  PairList reads(run.pairs.begin(), run.pairs.begin() + 9);
  toolkit::CapturingConsole console;
  std::vector<ThreadSlice> records = make_thread_slices(
      4, run.loci, reads, run.forward, run.reverse, run.samples, 0.95F, 1, console);
  run_threads(4, records, console);
  const std::string err = console.err_text();
  join_thread_slices(4, records, console);
  EXPECT_EQ(console.out_text(),
            "thread 0 has reads 3\nthread 1 has reads 3\nthread 2 has reads 3\n"
            "thread 3 has reads 0\ntot read after joined: 9\n");
  EXPECT_NE(err.find("thread 3 finished\n"), std::string::npos);
  // Two lines for each of the 4 threads, one at creation and one at the end, the empty slice
  // included.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 8);
}

TEST(JoinThreadDataDeathTest, EmptyFirstSliceIsAnError) {
  const LocusList loci;
  const IndexList none;
  const SampleList samples;
  PairList reads;
  toolkit::CapturingConsole console;
  std::vector<ThreadSlice> records =
      make_thread_slices(2, loci, reads, none, none, samples, 0.95F, 1, console);
  EXPECT_EQ(console.out_text(), "thread 0 has reads 0\nthread 1 has reads 0\n");
  // The join exits the process, so it runs in a child process, whose stderr must match the
  // pattern.
  EXPECT_EXIT(join_thread_slices(2, records, console), testing::ExitedWithCode(1),
              "^ERROR in Join_Thread_Data, program exit\n$");
}

}  // namespace

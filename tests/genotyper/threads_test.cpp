/*
 * Checks that a catalogue of unique sequences is cut into one slice per thread, searched for
 * repeats and joined back into a single hit list. The helpers fill a catalogue and drive the whole
 * chain (slice, search, join) with stdout and stderr captured, so the tests can compare messages
 * as well as hits. The first test looks at the slicing alone, the later ones at the results of a
 * full run. The last one uses a random catalogue to show that the thread count does not alter the
 * joined list.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "threads.h"

namespace {

using namespace genotyper;

void add(Catalogue& catalogue, const std::string& id, const std::string& seq) {
  auto entry = std::make_unique<Uniq_Seq>();
  entry->id = id;
  entry->seq = seq;
  // Bound to the string inside the heap object, not read through the pointer, so it stays valid
  // when the call below moves entry, whichever argument is evaluated first.
  const std::string& key = entry->seq;
  catalogue.add(std::move(entry), key.data(), key.size());
}

std::vector<std::size_t> slice_sizes(int threads, const Catalogue& catalogue) {
  // The slicing prints one line per thread. Only one stdout capture may be open at a time, so this
  // one is closed before returning and callers can then start their own.
  testing::internal::CaptureStdout();
  std::vector<SSR_Thread_Data> data = Create_Thread_Data(threads, catalogue);
  testing::internal::GetCapturedStdout();
  std::vector<std::size_t> sizes;
  for (const SSR_Thread_Data& d : data) sizes.push_back(d.reads.size());
  return sizes;
}

TEST(CreateThreadData, EqualCountContiguousSlices) {
  Catalogue catalogue;
  for (int i = 0; i < 10; ++i) add(catalogue, "r" + std::to_string(i), std::string(i + 1, 'A'));
  // Slice size is the count divided by the threads, rounded up: 10 / 4 gives 3, and the last slice
  // takes the 1 left over.
  EXPECT_EQ(slice_sizes(4, catalogue), (std::vector<std::size_t>{3, 3, 3, 1}));
  EXPECT_EQ(slice_sizes(1, catalogue), (std::vector<std::size_t>{10}));
  EXPECT_EQ(slice_sizes(12, catalogue).back(), 0u);

  testing::internal::CaptureStdout();
  std::vector<SSR_Thread_Data> data = Create_Thread_Data(4, catalogue);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "thread 0 has reads 3\nthread 1 has reads 3\nthread 2 has reads 3\n"
            "thread 3 has reads 1\n");
  // Joining the slices in thread order must give the catalogue's own order, which shows that no
  // entry is lost, repeated or moved.
  std::vector<std::string> order;
  for (const SSR_Thread_Data& d : data) {
    for (const Uniq_Seq& e : d.reads) order.push_back(e.id);
  }
  std::vector<std::string> expected;
  for (const Uniq_Seq& e : catalogue) expected.push_back(e.id);
  EXPECT_EQ(order, expected);

  Catalogue nine;
  for (int i = 0; i < 9; ++i) add(nine, "r", std::string(i + 1, 'C'));
  // 9 / 4 also rounds up to 3, so three slices use up the entries and the fourth is empty, rather
  // than 3, 2, 2, 2.
  EXPECT_EQ(slice_sizes(4, nine), (std::vector<std::size_t>{3, 3, 3, 0}));
  Catalogue two;
  add(two, "a", "A");
  add(two, "b", "C");
  EXPECT_EQ(slice_sizes(4, two), (std::vector<std::size_t>{1, 1, 0, 0}));
}

struct SearchRun {
  std::string out;
  std::string err;
  HitList hits;
};

SearchRun search(int threads, const Catalogue& catalogue) {
  SearchRun run;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  std::vector<SSR_Thread_Data> data = Create_Thread_Data(threads, catalogue);
  run_threads(threads, data);
  // The hits point into the catalogue's text, so the catalogue must outlive the returned run.
  run.hits = Join_SSR_Results(threads, data);
  run.err = testing::internal::GetCapturedStderr();
  run.out = testing::internal::GetCapturedStdout();
  return run;
}

TEST(SSRSearch, OneThreadMessagesInOrder) {
  Catalogue catalogue;
  add(catalogue, "r1", "ACACACACACAC");
  add(catalogue, "r2", "GGGGGGGG");
  // Twelve bases of AC and ten G come before the TG repeat, so that second hit starts at 22,
  // counted from 0.
  add(catalogue, "r3", "ACACACACACACGGGGGGGGGGTGTGTGTGTGTG");
  SearchRun run = search(1, catalogue);
  EXPECT_EQ(run.out, "thread 0 has reads 3\nJoin 3 results\n");
  // With one thread the order of the lines is fixed, so stderr can be compared whole; the tests
  // with more threads only search it for each line.
  EXPECT_EQ(run.err, "Creating thread 0\nthread 0 finished, 3 results\n");
  ASSERT_EQ(run.hits.size(), 3u);
  EXPECT_EQ(run.hits[0].id, "r1");
  EXPECT_EQ(run.hits[1].id, "r3");
  EXPECT_EQ(run.hits[2].start, 22);
  // The hits view the catalogue's own text.
  EXPECT_EQ(run.hits[1].seq.data(), catalogue.find(std::string_view(run.hits[1].seq))->seq.data());
  FreeRead(run.hits);
  EXPECT_TRUE(run.hits.empty());
}

TEST(SSRSearch, EmptyCatalogueAndIdleThreads) {
  Catalogue empty;
  SearchRun run = search(3, empty);
  EXPECT_EQ(run.out, "thread 0 has reads 0\nthread 1 has reads 0\nthread 2 has reads 0\n"
                     "Join 0 results\n");
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(run.err.find("Creating thread " + std::to_string(i) + "\n"), std::string::npos);
    EXPECT_NE(run.err.find("thread " + std::to_string(i) + " finished, 0 results\n"),
              std::string::npos);
  }
  EXPECT_TRUE(run.hits.empty());

  // Thread 0 finds nothing; the joined list starts with thread 1's first hit.
  Catalogue late;
  add(late, "none", "ACGTTGCA");
  add(late, "hit", "TTTAAGAAGAAGAAGTTT");
  SearchRun two = search(2, late);
  EXPECT_NE(two.err.find("thread 0 finished, 0 results\n"), std::string::npos);
  EXPECT_NE(two.err.find("thread 1 finished, 1 results\n"), std::string::npos);
  ASSERT_EQ(two.hits.size(), 1u);
  EXPECT_EQ(two.hits[0].id, "hit");
  EXPECT_EQ(two.out, "thread 0 has reads 1\nthread 1 has reads 1\nJoin 1 results\n");
}

TEST(SSRSearch, JoinedListIsTheSameForAnyThreadCount) {
  std::mt19937 rng(11);
  Catalogue catalogue;
  for (int i = 0; catalogue.size() < 300; ++i) {
    std::string unit;
    for (std::size_t n = 2 + rng() % 4; n > 0; --n) unit += "ACGT"[rng() % 4];
    std::string seq;
    for (std::size_t n = rng() % 30; n > 0; --n) seq += "ACGT"[rng() % 4];
    for (std::size_t n = rng() % 8; n > 0; --n) seq += unit;
    for (std::size_t n = rng() % 30; n > 0; --n) seq += "ACGT"[rng() % 4];
    // Duplicates are skipped and the loop runs on the catalogue's size, so it ends with 300
    // distinct sequences.
    if (!catalogue.find(seq)) add(catalogue, "r" + std::to_string(i), seq);
  }
  auto flat = [](const HitList& hits) {
    std::vector<std::string> out;
    for (const Read& h : hits) {
      out.push_back(std::string(h.id) + ":" + std::to_string(h.start) + "-" +
                    std::to_string(h.end) + ":" + h.motif);
    }
    return out;
  };
  std::vector<std::string> one = flat(search(1, catalogue).hits);
  EXPECT_GT(one.size(), 100u);
  // 301 threads is one more than there are entries, so idle threads are covered too.
  for (int threads : {2, 3, 4, 7, 301}) EXPECT_EQ(flat(search(threads, catalogue).hits), one);
}

}  // namespace

/*
 * Runs the repeat search over small catalogues built in memory and checks both the joined hit list
 * and the progress messages. A helper fills the catalogue, and another runs the search with a
 * capturing console and returns the hits with the two output texts. The hits view text owned by
 * the catalogue, so the catalogue has to outlive the result of a run. The tests fix how reads are
 * divided among threads in the messages, the order of the joined hits, and that the thread count
 * does not change them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "genotyper/ssr_search.h"

namespace genotyper {
namespace {

using namespace genotyper;

void add(Catalogue& catalogue, const std::string& id, const std::string& seq) {
  auto entry = std::make_unique<UniqueSeq>();
  entry->id = id;
  entry->seq = seq;
  catalogue.add(std::move(entry));
}

// The hits point into the searched catalogue, while the two texts are copies of their own.
struct SearchRun {
  std::string out;
  std::string err;
  HitList hits;
};

SearchRun search(int threads, const Catalogue& catalogue) {
  SearchRun run;
  toolkit::CapturingConsole console;
  run.hits = search_ssrs(catalogue, threads, ScanSettings{}, console);
  run.err = console.err_text();
  run.out = console.out_text();
  return run;
}

// The shares named in the messages are equal-count contiguous runs of the catalogue.
TEST(SSRSearch, SharesInTheMessages) {
  struct Case {
    int reads;
    int threads;
    const char* out;
  };
  // A share is the read count divided by the threads, rounded up, until the reads run out: 10
  // reads on 4 threads give 3, 3, 3 and 1, while 9 give 3, 3, 3 and 0. Threads left without reads
  // still report.
  const Case cases[] = {
      {10, 4,
       "thread 0 has reads 3\nthread 1 has reads 3\nthread 2 has reads 3\nthread 3 has reads 1\n"
       "Join 0 results\n"},
      {9, 4,
       "thread 0 has reads 3\nthread 1 has reads 3\nthread 2 has reads 3\nthread 3 has reads 0\n"
       "Join 0 results\n"},
      {2, 4,
       "thread 0 has reads 1\nthread 1 has reads 1\nthread 2 has reads 0\nthread 3 has reads 0\n"
       "Join 0 results\n"},
      {10, 1, "thread 0 has reads 10\nJoin 0 results\n"},
      {0, 3, "thread 0 has reads 0\nthread 1 has reads 0\nthread 2 has reads 0\nJoin 0 results\n"},
  };
  for (const Case& c : cases) {
    Catalogue catalogue;
    // Runs of A with lengths from 1 up are distinct sequences, and a run of one base is no repeat,
    // so the expected result is 0 hits whatever the shares.
    for (int i = 0; i < c.reads; ++i)
      add(catalogue, "r" + std::to_string(i), std::string(i + 1, 'A'));
    SearchRun run = search(c.threads, catalogue);
    EXPECT_EQ(run.out, c.out) << c.reads << " reads, " << c.threads << " threads";
    for (int i = 0; i < c.threads; ++i) {
      // Searching for each line separately leaves the order in which several threads report open.
      EXPECT_NE(run.err.find("Creating thread " + std::to_string(i) + "\n"), std::string::npos);
      EXPECT_NE(run.err.find("thread " + std::to_string(i) + " finished, 0 results\n"),
                std::string::npos);
    }
    EXPECT_TRUE(run.hits.empty());
  }
}

TEST(SSRSearch, OneThreadMessagesInOrder) {
  Catalogue catalogue;
  add(catalogue, "r1", "ACACACACACAC");
  add(catalogue, "r2", "GGGGGGGG");
  add(catalogue, "r3", "ACACACACACACGGGGGGGGGGTGTGTGTGTGTG");
  SearchRun run = search(1, catalogue);
  // r1 gives one hit, r2 none and r3 two, so three hits come from three reads. Within r3 the
  // second hit starts at base 22, the last G of the run, which the GT repeat takes in.
  EXPECT_EQ(run.out, "thread 0 has reads 3\nJoin 3 results\n");
  EXPECT_EQ(run.err, "Creating thread 0\nthread 0 finished, 3 results\n");
  ASSERT_EQ(run.hits.size(), 3u);
  EXPECT_EQ(run.hits[0].id, "r1");
  EXPECT_EQ(run.hits[1].id, "r3");
  EXPECT_EQ(run.hits[2].start, 22);
  // The hits view the catalogue's own text.
  EXPECT_EQ(run.hits[1].seq.data(), catalogue.find(std::string_view(run.hits[1].seq))->seq.data());
}

TEST(SSRSearch, ResultsCountedPerShare) {
  // Share 0 finds nothing; the joined list starts with share 1's first hit.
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
  // More reads than one block holds, so that blocks are shared out among the threads.
  for (int i = 0; catalogue.size() < 700; ++i) {
    // A read is a unit of 2 to 5 bases copied 0 to 7 times between flanks of 0 to 29 bases, so
    // some reads hold a repeat and others do not.
    std::string unit;
    for (std::size_t n = 2 + rng() % 4; n > 0; --n) unit += "ACGT"[rng() % 4];
    std::string seq;
    for (std::size_t n = rng() % 30; n > 0; --n) seq += "ACGT"[rng() % 4];
    for (std::size_t n = rng() % 8; n > 0; --n) seq += unit;
    for (std::size_t n = rng() % 30; n > 0; --n) seq += "ACGT"[rng() % 4];
    // Repeated sequences are skipped, which is why the loop runs on the catalogue's size and not
    // on `i`.
    if (!catalogue.find(seq)) add(catalogue, "r" + std::to_string(i), seq);
  }
  auto flat = [](const HitList& hits) {
    std::vector<std::string> out;
    for (const SsrHit& h : hits) {
      out.push_back(std::string(h.id) + ":" + std::to_string(h.start) + "-" +
                    std::to_string(h.end) + ":" + h.motif);
    }
    return out;
  };
  SearchRun one = search(1, catalogue);
  std::vector<std::string> expected = flat(one.hits);
  // Guards against a comparison of empty or nearly empty lists, which would pass without showing
  // anything.
  EXPECT_GT(expected.size(), 200u);
  // 701 threads exceed the 700 reads, so at least one share is empty.
  for (int threads : {2, 3, 4, 7, 701}) {
    SearchRun run = search(threads, catalogue);
    EXPECT_EQ(flat(run.hits), expected) << threads;
    // Just the join line is compared, because the lines about shares change with the thread count.
    EXPECT_NE(run.out.find("Join " + std::to_string(expected.size()) + " results\n"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace genotyper

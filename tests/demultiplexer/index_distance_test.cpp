// The edit distance of an index to the closest stretch of a read window: known cases, and the
// bit-parallel kernel against the textbook table and against edlib on random inputs.
#include "demultiplexer/index_distance.h"

#include <edlib.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using demultiplexer::IndexPattern;
using demultiplexer::plain_best_match;

TEST(IndexDistance, KnownCases) {
  const struct {
    const char* index;
    const char* window;
    int distance;
    std::size_t end;
  } cases[] = {
      {"ACGTACGT", "ACGTACGT", 0, 8},
      {"ACGTACGT", "TACGTACGT", 0, 9},  // free bases in front
      {"ACGTACGT", "ACGTACGTT", 0, 8},  // and behind
      {"ACGTACGT", "ACGAACGT", 1, 8},   // substitution
      {"ACGTACGT", "ACGACGT", 1, 7},    // lost base
      {"ACGTACGT", "ACGTTACGT", 1, 9},  // extra base
      {"ACGTACGT", "ACCTACCT", 2, 8},
      {"ACGTACGT", "", 8, 0},          // every base lost
      {"ACGTACGT", "GGGG", 6, 4},      // two Gs match, two substitutions, four lost bases
      {"ACGTNCGT", "ACGTNCGT", 0, 8},  // an N in the read matches the index's N
      {"ACGTNCGT", "ACGTACGT", 0, 8},  // and the index's N any base
      {"ACGTACGT", "ACGTNCGT", 1, 8},  // but a read's N no single base
      {"ACRTAYGT", "ACGTACGT", 0, 8},  // R = A/G, Y = C/T
      {"ACRTAYGT", "ACCTAAGT", 2, 8},
      {"ACGTACGT", "acgtacgt", 0, 8},  // a read in lower case as in upper case
      {"ACGTACGT", "ac-tacgt", 1, 8},  // other bytes match nothing
      {"AAAA", "AAAAAA", 0, 6},        // the last of equal stretches
  };
  for (const auto& c : cases) {
    const IndexPattern pattern(c.index);
    const IndexPattern::Match match = pattern.best_match(c.window);
    EXPECT_EQ(match.distance, c.distance) << c.index << " in " << c.window;
    EXPECT_EQ(match.end, c.end) << c.index << " in " << c.window;
    EXPECT_EQ(pattern.distance(c.window), c.distance);
    const IndexPattern::Match plain = plain_best_match(c.index, c.window);
    EXPECT_EQ(plain.distance, c.distance) << c.index << " in " << c.window;
    EXPECT_EQ(plain.end, c.end) << c.index << " in " << c.window;
  }
}

int edlib_distance(const std::string& index, const std::string& window) {
  EdlibAlignResult r = edlibAlign(
      index.data(), static_cast<int>(index.size()), window.data(), static_cast<int>(window.size()),
      edlibNewAlignConfig(-1, EDLIB_MODE_HW, EDLIB_TASK_DISTANCE, nullptr, 0));
  const int d = r.editDistance;
  edlibFreeAlignResult(r);
  return d;
}

// Indexes up to 70 bases (the kernel's 64-base words and the fallback beyond), windows with
// the index's own bases altered, or unrelated ones.
TEST(IndexDistance, BitParallelKernelEqualsTheTableAndEdlibOnRandomInputs) {
  std::mt19937 rng(20261221);
  const std::string bases = "ACGTN";
  auto random_seq = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += bases[rng() % 4 + (rng() % 50 == 0)];
    return s;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::size_t n = 1 + rng() % (round % 10 == 0 ? 70 : 12);
    const std::string index = random_seq(n);
    std::string window;
    if (rng() % 4 == 0) {
      window = random_seq(rng() % (n + 4));
    } else {
      window = random_seq(rng() % 3) + index + random_seq(rng() % 3);
      for (int e = static_cast<int>(rng() % 4); e > 0 && !window.empty(); --e) {
        const std::size_t at = rng() % window.size();
        switch (rng() % 3) {
          case 0: window[at] = bases[rng() % 4]; break;
          case 1: window.erase(at, 1); break;
          default: window.insert(at, 1, bases[rng() % 4]); break;
        }
      }
    }
    const IndexPattern::Match fast = IndexPattern(index).best_match(window);
    const IndexPattern::Match plain = plain_best_match(index, window);
    ASSERT_EQ(fast.distance, plain.distance) << index << " in " << window;
    ASSERT_EQ(fast.end, plain.end) << index << " in " << window;
    // edlib compares bytes, which an N of the index or the window makes differ.
    if (!window.empty() && (index + window).find('N') == std::string::npos) {
      ASSERT_EQ(fast.distance, edlib_distance(index, window)) << index << " in " << window;
    }
  }
}

}  // namespace

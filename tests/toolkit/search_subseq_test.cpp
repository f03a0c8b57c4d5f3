/*
 * Pins down where the approximate search reports a query inside a target and that its bounded and
 * unbounded forms agree. A fixed table gives known positions, including empty inputs and unusable
 * thresholds. Then 60000 pseudo-random trials compare the two forms, and the growth of the search
 * counters shows whether the bound was really exercised.
 */
#include <gtest/gtest.h>

#include <random>

#include "toolkit/search.h"
#include "toolkit/text.h"

using toolkit::CopyStr;
using toolkit::search_stats;
using toolkit::SearchStats;
using toolkit::SearchSubSeq;
using toolkit::SearchSubSeqUnbounded;

namespace {

TEST(SearchSubSeq, ExactThenApproximate) {
  struct Case {
    std::string target, query;
    int max_gap;
    float min_similarity;
    // Zero-based start of the hit; the target's length stands for no hit. The query GACCTAGGCATT
    // lacks one T of the target, so it is found at 2 with max_gap 2 but gives 18, the length, with
    // max_gap 0.
    int expected;
  } cases[] = {
      {"ACGTACGTTTGCA", "TTTG", 2, 0.85f, 7},
      {"TTGACCTTAGGCATTAGA", "GACCTAGGCATT", 2, 0.85f, 2},
      {"TTGACCTTAGGCATTAGA", "GACCTAGGCATT", 0, 0.85f, 18},
      {"GGGCACACACACACAC", "CACACACAGACA", 2, 0.85f, 3},
      {"AAAAAAAAAAAAAAAAAT", "AAAAAAAAAC", 2, 0.85f, 0},
      {"ACGTACGTTTGCAGGA", "CCCCCCCC", 2, 0.85f, 16},
      {"ACGTACGTTTGCAGGA", "ACGTACGTTTGCAGGATT", 2, 0.85f, 0},
      {"GGACACACACAC", "ACACAG", 2, 0.8f, 2},
      {"TTTTTTTTTTTTGC", "TTTTTC", 2, 0.85f, 14},
      {"ACGT", "", 2, 0.85f, 0},
      {"", "ACGT", 2, 0.85f, 0},
      {"ACGTACGT", "ACGA", 2, std::numeric_limits<float>::quiet_NaN(), 8},
      {"ACGTACGT", "ACGA", 2, 1.5f, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SearchSubSeq(c.target, c.query, c.max_gap, c.min_similarity), c.expected)
        << c.target << " / " << c.query << " gap " << c.max_gap;
    EXPECT_EQ(SearchSubSeqUnbounded(c.target, c.query, c.max_gap, c.min_similarity), c.expected);
  }
}

// The edit-distance bound in front of the alignment must never change an answer.
TEST(SearchSubSeq, BoundNeverChangesTheResult) {
  // The fixed seed makes every run draw the same trials, so a failure can be repeated.
  std::mt19937 rng(20261221);
  // Only the first `letters` characters of the alphabet are drawn: 4 of "ACGTN" leaves out N.
  auto random_seq = [&](int length, const char* alphabet, int letters) {
    std::string s;
    for (int k = 0; k < length; ++k) s.push_back(alphabet[rng() % letters]);
    return s;
  };
  // A substitution may draw the letter already there, so `edits` is an upper limit on the real
  // changes.
  auto mutate = [&](std::string s, int edits) {
    for (int e = 0; e < edits && !s.empty(); ++e) {
      std::size_t at = rng() % s.size();
      switch (rng() % 3) {
        case 0: s[at] = "ACGT"[rng() % 4]; break;
        case 1: s.erase(at, 1); break;
        default: s.insert(at, 1, "ACGT"[rng() % 4]);
      }
    }
    return s;
  };
  const float similarities[] = {0.0f, 0.5f, 0.8f, 0.85f, 0.9f, 0.95f, 1.0f};
  SearchStats before = search_stats();
  int found = 0;
  for (int trial = 0; trial < 60000; ++trial) {
    const char* alphabet = trial % 5 == 0 ? "AC" : "ACGTN";
    int letters = trial % 5 == 0 ? 2 : (trial % 7 == 0 ? 5 : 4);
    std::string target = random_seq(1 + static_cast<int>(rng() % 120), alphabet, letters);
    std::string query;
    if (trial % 3 == 0) {
      query = random_seq(1 + static_cast<int>(rng() % 30), alphabet, letters);
    } else {  // a damaged piece of the target, sometimes hanging over its ends
      int length = 4 + static_cast<int>(rng() % 26);
      // Ranges from -2 to target.size() + 1, so pieces can begin before the target or past its
      // end.
      int start = static_cast<int>(rng() % (target.size() + 4)) - 2;
      query = mutate(CopyStr(target, start, start + length), static_cast<int>(rng() % 5));
      if (query.empty()) query = "A";
    }
    int max_gap = static_cast<int>(rng() % 5);
    float min_similarity = similarities[rng() % std::size(similarities)];
    int bounded = SearchSubSeq(target, query, max_gap, min_similarity);
    int plain = SearchSubSeqUnbounded(target, query, max_gap, min_similarity);
    ASSERT_EQ(bounded, plain) << target << " / " << query << " gap " << max_gap << " sim "
                              << min_similarity;
    // Targets have at least one letter here, so a result below the length is a real hit.
    if (bounded < static_cast<int>(target.size())) ++found;
  }
  SearchStats after = search_stats();
  EXPECT_GT(found, 10000);  // the cases exercise both outcomes
  // Without these two checks the comparison could pass with the bound rejecting nothing or no
  // alignment being run.
  EXPECT_GT(after.bound_rejected - before.bound_rejected, 1000u);
  EXPECT_GT(after.aligned - before.aligned, 1000u);
}

}  // namespace

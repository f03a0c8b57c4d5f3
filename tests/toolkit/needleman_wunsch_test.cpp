/*
 * Pins down global alignment in two ways: fixed pairs must give exact strings, and 3000 random
 * pairs must give alignments that lose no letter and reach the best possible score. For the
 * second, alignment_score prices the strings needleman_wunsch returned while best_score finds the
 * optimum from the two sequences alone, so both must charge gaps by the same rule. The gap count
 * and the similarity are checked apart, on hand-written alignments.
 */
#include <gtest/gtest.h>

#include "toolkit/aligner.h"

using toolkit::alignment_similarity;
using toolkit::gap_extension;
using toolkit::gap_open;
using toolkit::internal_gap2;
using toolkit::match;
using toolkit::mismatch;
using toolkit::needleman_wunsch;

namespace {

// Several alignments can share the best score, so the exact strings are compared: five A's fit
// against ten in many places, and the expected answer leaves the gap at the end.
TEST(NeedlemanWunsch, BreaksTiesInAFixedOrder) {
  struct Case {
    std::string a, b, aligned_a, aligned_b;
  } cases[] = {
      {"ACGTACGT", "ACGTACGT", "ACGTACGT", "ACGTACGT"},
      {"ACGT", "AGT", "ACGT", "A-GT"},
      {"", "ACG", "---", "ACG"},
      {"ACG", "", "ACG", "---"},
      {"", "", "", ""},
      {"AAAAAAAAAA", "AAAAA", "AAAAAAAAAA", "AAAAA-----"},
      {"ACG", "TTACGTT", "--ACG--", "TTACGTT"},
      {"CCCGGG", "CCGG", "CCCGGG", "CC--GG"},
      {"AATT", "ATATAT", "A-AT-T", "ATATAT"},
      {"TTAGC", "AC", "TTAGC", "---AC"},
      {"GATTACA", "GCATGCT", "GATTACA", "GCATGCT"},
      {"TTTTACGTACGTTTTT", "ACGTACGA", "TTTTACGTACGTTTTT", "----ACGTACGA----"},
      {"acgt", "ACGT", "acgt", "ACGT"},
  };
  // The outputs start with text in them and are reused from pair to pair, so a call that appended
  // instead of replacing would fail, even for two empty sequences.
  std::string x = "stale", y = "stale";
  for (const Case& c : cases) {
    needleman_wunsch(c.a, c.b, x, y);
    EXPECT_EQ(x, c.aligned_a) << c.a << " / " << c.b;
    EXPECT_EQ(y, c.aligned_b) << c.a << " / " << c.b;
  }
}

TEST(NeedlemanWunsch, ReusedStorageGivesTheSameAnswers) {
  // A long alignment between short ones must not leave anything behind.
  std::string x, y, x2, y2;
  needleman_wunsch("ACGT", "AGT", x, y);
  needleman_wunsch(std::string(300, 'A') + "C", std::string(200, 'A'), x2, y2);
  needleman_wunsch("ACGT", "AGT", x2, y2);
  EXPECT_EQ(x2, x);
  EXPECT_EQ(y2, y);
}

TEST(AlignmentMeasures, GapsInsideTheQuerySpanAndSimilarity) {
  // Gaps before the first and after the last letter of the first argument do not count, which
  // leaves 1 here; the next line shows that an inner gap in either string counts.
  EXPECT_EQ(internal_gap2("--GACC-TAGGCATT---", "TTGACCTTAGGCATTAGA"), 1);
  EXPECT_EQ(internal_gap2("AC-T", "A-GT"), 2);
  EXPECT_EQ(internal_gap2("----", "ACGT"), 0);
  EXPECT_EQ(internal_gap2("", ""), 0);
  // The third argument is the divisor, not the alignment's length: 12 of 18 columns match, and 12
  // / 12 gives 1.
  EXPECT_FLOAT_EQ(alignment_similarity("--GACC-TAGGCATT---", "TTGACCTTAGGCATTAGA", 12), 1.0f);
  EXPECT_FLOAT_EQ(alignment_similarity("AC-T", "A-GT", 4), 0.5f);
  EXPECT_FLOAT_EQ(alignment_similarity("", "", 5), 0.0f);
  EXPECT_FLOAT_EQ(alignment_similarity("AAAAAAAAAC--------", "AAAAAAAAAAAAAAAAAT", 10), 0.9f);
}

}  // namespace

namespace {

// Score of an alignment under the affine gap costs, for checking optimality.
long alignment_score(const std::string& x, const std::string& y) {
  long score = 0;
  int gap_kind = 0;  // 0 none, 1 gap in x, 2 gap in y
  for (std::size_t k = 0; k < x.size(); ++k) {
    int kind = x[k] == '-' ? 1 : (y[k] == '-' ? 2 : 0);
    if (kind == 0) {
      score += x[k] == y[k] ? match : mismatch;
    } else {
      // Going straight from a gap in one string to a gap in the other pays gap_open again, as
      // best_score does.
      score += gap_extension + (kind != gap_kind ? gap_open : 0);
    }
    gap_kind = kind;
  }
  return score;
}

// Best score by a plain recursion over the three states, memoised.
long best_score(const std::string& a, const std::string& b) {
  // Marks states that can not be reached, such as a letter pair when i or j is 0, so that the
  // maximum passes over them.
  const long none = -1000000;
  std::vector<long> M((a.size() + 1) * (b.size() + 1) * 3, none);
  std::size_t w = b.size() + 1;
  auto at = [&](int k, std::size_t i, std::size_t j) -> long& { return M[(i * w + j) * 3 + k]; };
  at(0, 0, 0) = at(1, 0, 0) = at(2, 0, 0) = 0;
  for (std::size_t i = 0; i <= a.size(); ++i)
    for (std::size_t j = 0; j <= b.size(); ++j) {
      if (i == 0 && j == 0) continue;
      if (i > 0 && j > 0) {
        long best = std::max({at(0, i - 1, j - 1), at(1, i - 1, j - 1), at(2, i - 1, j - 1)});
        at(0, i, j) = best + (a[i - 1] == b[j - 1] ? match : mismatch);
      }
      if (j > 0) {
        long oe = gap_open + gap_extension;
        at(1, i, j) =
            std::max({at(0, i, j - 1) + oe, at(1, i, j - 1) + gap_extension, at(2, i, j - 1) + oe});
        // All three states are 0 at the origin, so the recursion could start a leading gap as a
        // mere extension; this puts gap_open back.
        if (i == 0) at(1, i, j) = gap_open + static_cast<long>(j) * gap_extension;
      }
      if (i > 0) {
        long oe = gap_open + gap_extension;
        at(2, i, j) =
            std::max({at(0, i - 1, j) + oe, at(1, i - 1, j) + oe, at(2, i - 1, j) + gap_extension});
        if (j == 0) at(2, i, j) = gap_open + static_cast<long>(i) * gap_extension;
      }
    }
  return std::max(
      {at(0, a.size(), b.size()), at(1, a.size(), b.size()), at(2, a.size(), b.size())});
}

TEST(NeedlemanWunsch, RandomPairsGiveValidOptimalAlignments) {
  unsigned seed = 12345;
  // A fixed seed and wrapping unsigned arithmetic give the same pairs on each run; lengths go from
  // 0 to 24.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  std::string x, y;
  for (int trial = 0; trial < 3000; ++trial) {
    std::string a, b;
    for (unsigned k = next() % 25; k > 0; --k) a.push_back("ACGT"[next() % 4]);
    for (unsigned k = next() % 25; k > 0; --k) b.push_back("ACGT"[next() % 4]);
    needleman_wunsch(a, b, x, y);
    ASSERT_EQ(x.size(), y.size());
    std::string ra, rb;
    for (std::size_t k = 0; k < x.size(); ++k) {
      ASSERT_FALSE(x[k] == '-' && y[k] == '-');
      if (x[k] != '-') ra.push_back(x[k]);
      if (y[k] != '-') rb.push_back(y[k]);
    }
    ASSERT_EQ(ra, a);
    ASSERT_EQ(rb, b);
    if (!a.empty() && !b.empty()) {
      ASSERT_EQ(alignment_score(x, y), best_score(a, b)) << a << " " << b;
    }
  }
}

}  // namespace

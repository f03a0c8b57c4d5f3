#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "repeat_finder.h"

namespace {

using namespace genotyper;

struct Hit {
  int start;
  int end;
  std::string motif;
  bool operator==(const Hit&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Hit& h) {
  return os << "{" << h.start << ", " << h.end << ", " << h.motif << "}";
}

std::vector<Hit> scan(const std::string& seq, const std::string& name = "r") {
  HitList hits;
  Scan_Seq read{name, seq, static_cast<std::uint32_t>(seq.size())};
  int added = findRepeats(read, hits);
  EXPECT_EQ(added, static_cast<int>(hits.size()));
  std::vector<Hit> out;
  for (const Read& r : hits) out.push_back({r.start, r.end, r.motif});
  return out;
}

struct ScanCase {
  const char* seq;
  std::vector<Hit> hits;
};

class RepeatScanTest : public testing::TestWithParam<ScanCase> {};

TEST_P(RepeatScanTest, FindsExactlyTheseHits) {
  EXPECT_EQ(scan(GetParam().seq), GetParam().hits) << GetParam().seq;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, RepeatScanTest,
    testing::Values(
        ScanCase{"ACACACACACAC", {{1, 12, "AC"}}},
        ScanCase{"ACACACACACA", {}},  // extends (score 9) but is shorter than 12 bases
        ScanCase{"CACACACACACAC", {{1, 13, "AC"}}},
        ScanCase{"GTGTGTGTGTGTGTGT", {{1, 16, "AC"}}},
        ScanCase{"TTTAAGAAGAAGAAGTTT", {{4, 15, "AAG"}}},
        ScanCase{"CCCAGATAGATAGATACCC", {{4, 16, "AGAT"}}},
        ScanCase{"CCCAGATAGATAGATCCC", {}},  // 12-base tetranucleotide repeat scores 8
        ScanCase{"ACGTTACGTTACGTTAC", {{1, 17, "AACGT"}}},
        ScanCase{"AAAAAAAAAAAAAAAAAAC", {}},
        ScanCase{"ACACACAGACACACACAC", {{1, 18, "AC"}}},           // substitution
        ScanCase{"AAGAAGAAGAAAGAAGAAGAAGTTT", {{1, 22, "AAG"}}},   // extra base
        ScanCase{"AAGAAGAAGAGAAGAAGAAGTTT", {{1, 20, "AAG"}}},     // missing base
        ScanCase{"ACACACNCACACACAC", {{1, 16, "AC"}}},
        ScanCase{"ACACACACACACGGGGGGGGGGTGTGTGTGTGTG", {{1, 12, "AC"}, {22, 34, "AC"}}},
        ScanCase{"ACACACACACACAGAGAGAGAGAG", {{1, 13, "AC"}}},
        ScanCase{"A", {}}, ScanCase{"", {}},
        // Perfect repeats are reported from 12 bases (units 2, 3), 13 (4) and 14 (5).
        ScanCase{"GGATCCAGCAGCAGCAGTTGGC", {{6, 17, "AGC"}}},
        ScanCase{"CATGCATGCATGCTTT", {{1, 13, "ATGC"}}},
        ScanCase{"AAAGCAAAGCAAAGTT", {{1, 14, "AAAGC"}}},
        ScanCase{"AAAGCAAAGCAAATT", {}},
        ScanCase{"CATGCATGCATGTTT", {}},
        // A unit holding an N is not a candidate; an N inside the repeat is passed over.
        ScanCase{"NACACACACACACNNNN", {{2, 13, "AC"}}},
        // Lower case is not the upper-case base.
        ScanCase{"acacacacacacacac", {{1, 16, "unk"}}}));

TEST(RepeatScan, HitsViewTheScannedRead) {
  std::string seq = "TTTAAGAAGAAGAAGTTT";
  std::string name = "read/1 with a long name that is kept whole " + std::string(300, 'x');
  HitList hits;
  Scan_Seq read{name, seq, static_cast<std::uint32_t>(seq.size())};
  ASSERT_EQ(findRepeats(read, hits), 1);
  EXPECT_EQ(hits[0].id.data(), name.data());
  EXPECT_EQ(hits[0].seq.data(), seq.data());
  EXPECT_EQ(hits[0].seq.size(), seq.size());
  EXPECT_EQ(hits[0].assigned, 0);
  EXPECT_EQ(hits[0].stack_id, -1);
  // Hits are appended behind what the list already holds.
  ASSERT_EQ(findRepeats(read, hits), 1);
  EXPECT_EQ(hits.size(), 2u);
}

TEST(RepeatExtension, FailureLeavesTheStateUnchanged) {
  std::string seq = "ACACACACACA";  // score 9: succeeds
  Scan_Seq read{"r", seq, static_cast<std::uint32_t>(seq.size())};
  Repeat_Match m{0, 2, 2, 0, 0, 0};
  ASSERT_EQ(testForNRepeat(read, m), 1);
  EXPECT_EQ(m.pos, 11);
  EXPECT_EQ(m.score, 9);
  EXPECT_EQ(m.phase, 1);

  std::string shorter = "ACACACACAC";  // score 8: not above the threshold
  Scan_Seq read2{"r", shorter, static_cast<std::uint32_t>(shorter.size())};
  Repeat_Match m2{0, 2, 2, 0, 0, 0};
  const Repeat_Match before = m2;
  EXPECT_EQ(testForNRepeat(read2, m2), 0);
  EXPECT_EQ(m2.pos, before.pos);
  EXPECT_EQ(m2.score, before.score);
}

TEST(RepeatExtension, BestStateIsTheFirstReachedOfEqualScores) {
  // After the repeat, "G" costs 2 and the following "A C" earn 2 back: the best stays at the
  // end of the perfect part.
  std::string seq = "ACACACACACACGAC";
  Scan_Seq read{"r", seq, static_cast<std::uint32_t>(seq.size())};
  Repeat_Match m{0, 2, 2, 0, 0, 0};
  ASSERT_EQ(testForNRepeat(read, m), 1);
  EXPECT_EQ(m.score, 10);
  EXPECT_EQ(m.pos, 12);
}

TEST(RepeatScan, ScoresFollowTheSettings) {
  // With a match score of 2 an 8-base dinucleotide repeat scores 12 but stays below 12 bases.
  const int saved = exact_match_points;
  exact_match_points = 2;
  EXPECT_EQ(scan("GGACACACACGG"), std::vector<Hit>{});
  EXPECT_EQ(scan("ACACACACACAC"), (std::vector<Hit>{{1, 12, "AC"}}));
  exact_match_points = saved;
}

}  // namespace

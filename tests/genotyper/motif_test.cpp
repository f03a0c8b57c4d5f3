#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "genotyper/motif_tables.h"

namespace {

using namespace genotyper;

std::string revcomp(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A';
  return r;
}

// The class name of a unit by brute force: least rotation of the unit or its reverse complement.
std::string least_rotation(const std::string& s) {
  std::string best = s;
  std::string rc = revcomp(s);
  for (std::size_t i = 0; i < s.size(); ++i) {
    best = std::min({best, s.substr(i) + s.substr(0, i), rc.substr(i) + rc.substr(0, i)});
  }
  return best;
}

bool is_primitive(const std::string& s) {
  for (std::size_t p = 1; p < s.size(); ++p) {
    if (s.size() % p == 0 && s == s.substr(p) + s.substr(0, p)) return false;
  }
  return true;
}

TEST(MotifTables, HoldExactlyTheClassesOfPrimitiveUnits) {
  const std::size_t pairs[] = {0, 2, 4, 10, 33, 102};
  for (int k = 1; k <= 5; ++k) {
    std::set<std::string> classes;
    int total = 1 << (2 * k);
    for (int code = 0; code < total; ++code) {
      std::string s;
      for (int i = 0, c = code; i < k; ++i, c /= 4) s.insert(s.begin(), "ACGT"[c % 4]);
      if (is_primitive(s)) classes.insert(least_rotation(s));
    }
    std::span<const std::string_view> table = motif_table(k);
    ASSERT_EQ(table.size(), 2 * pairs[k]) << k;
    ASSERT_EQ(classes.size(), pairs[k]) << k;
    std::vector<std::string> expected;
    for (const std::string& c : classes) {  // std::set iterates in byte order
      expected.push_back(c);
      expected.push_back(revcomp(c));
    }
    EXPECT_EQ(std::vector<std::string>(table.begin(), table.end()), expected) << k;
  }
  EXPECT_TRUE(motif_table(0).empty());
  EXPECT_TRUE(motif_table(6).empty());
}

TEST(MotifTables, KnownRows) {
  EXPECT_EQ(std::vector<std::string_view>(mono.begin(), mono.end()),
            (std::vector<std::string_view>{"A", "T", "C", "G"}));
  EXPECT_EQ(std::vector<std::string_view>(di.begin(), di.end()),
            (std::vector<std::string_view>{"AC", "GT", "AG", "CT", "AT", "AT", "CG", "CG"}));
  EXPECT_EQ(tri[0], "AAC");
  EXPECT_EQ(tri[1], "GTT");
  EXPECT_EQ(tri[18], "CCG");
  EXPECT_EQ(tri[19], "CGG");
  EXPECT_EQ(tetra[0], "AAAC");
  EXPECT_EQ(tetra[tetra.size() - 2], "CCGG");
  EXPECT_EQ(tetra[tetra.size() - 1], "CCGG");
  EXPECT_EQ(penta[4], "AAAAT");
  EXPECT_EQ(penta[5], "ATTTT");
  EXPECT_EQ(penta[penta.size() - 2], "CCGCG");
  EXPECT_EQ(penta[penta.size() - 1], "CGCGG");
  std::vector<std::string_view> self;
  for (std::size_t i = 0; i < tetra.size(); i += 2) {
    if (tetra[i] == tetra[i + 1]) self.push_back(tetra[i]);
  }
  EXPECT_EQ(self, (std::vector<std::string_view>{"AATT", "ACGT", "AGCT", "CCGG"}));
  for (std::size_t i = 0; i < penta.size(); i += 2) EXPECT_NE(penta[i], penta[i + 1]);
}

struct LookupCase {
  int unit_length;
  int from;
  int to;
  const char* seq;
  const char* canonical;
  const char* as_found;
};

class UnitStringTest : public testing::TestWithParam<LookupCase> {};

TEST_P(UnitStringTest, NamesTheWinningClass) {
  const LookupCase& c = GetParam();
  EXPECT_EQ(unit_string(c.unit_length, c.from, c.to, c.seq, 1), c.canonical) << c.seq;
  EXPECT_EQ(unit_string(c.unit_length, c.from, c.to, c.seq, 0), c.as_found) << c.seq;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, UnitStringTest,
    testing::Values(
        LookupCase{2, 0, 11, "CACACACACACA", "AC", "AC"},
        LookupCase{2, 0, 11, "TGTGTGTGTGTG", "AC", "GT"},
        LookupCase{3, 0, 11, "AAGAAGAAGAAG", "AAG", "AAG"},
        LookupCase{2, 0, 7, "ACACGTGT", "AC", "AC"},  // equal counts: earlier entry
        LookupCase{2, 0, 11, "ATATATATATAT", "AT", "AT"},
        LookupCase{4, 0, 11, "ACACACACACAC", "unk", "unk"}, LookupCase{1, 0, 5, "AAAAAA", "A", "A"},
        // Non-overlapping: ACACA holds AC twice, CACAC holds AC twice too.
        LookupCase{2, 0, 4, "GTGTACACA", "AC", "GT"}, LookupCase{2, 4, 8, "GTGTACACA", "AC", "AC"},
        // Occurrences crossing the window's end do not count.
        LookupCase{2, 0, 4, "ACACACAC", "AC", "AC"}, LookupCase{2, 0, 4, "GTGTACACAC", "AC", "GT"},
        // A window past the end of the text ends there (the depth table's call).
        LookupCase{3, 0, 12, "CTTCTTCTTCTT", "AAG", "CTT"},
        LookupCase{5, 0, 100, "ACGTTACGTTACGTTAC", "AACGT", "ACGTT"},
        LookupCase{2, 0, 1, "A", "unk", "unk"}, LookupCase{2, 0, 5, "acacac", "unk", "unk"},
        LookupCase{2, 0, 5, "NNNNNN", "unk", "unk"}));

TEST(UnitString, CountsOccurrencesNotOverlapping) {
  // AAAAAA holds "A" six times; in ATATA the AT entry counts 2 and TA is no entry.
  EXPECT_EQ(unit_string(1, 0, 6, "AAAAAATTTTT", 0), "A");
  EXPECT_EQ(unit_string(1, 0, 10, "AAAAATTTTTT", 0), "T");
  // CGCGCG: "CG" counts 3, while GC (no entry) would overlap them.
  EXPECT_EQ(unit_string(2, 0, 5, "CGCGCG", 0), "CG");
  // AAAAAAC with tetra: "AAAC" occurs once, at offset 3.
  EXPECT_EQ(unit_string(4, 0, 6, "AAAAAAC", 1), "AAAC");
}

TEST(UnitStringDeath, UnitLengthOutsideOneToFive) {
  for (int k : {0, 6, -1}) {
    EXPECT_EXIT(unit_string(k, 0, 3, "ACGT", 1), testing::ExitedWithCode(3),
                "^INTERNAL error. We handle only up to penta\n$");
  }
}

}  // namespace

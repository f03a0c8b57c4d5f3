#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "genotyper/motif_tables.h"
#include "genotyper/repeat_scan.h"

namespace genotyper {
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

std::vector<Hit> scan(const std::string& seq, const ScanSettings& settings = {}) {
  HitList hits;
  ScanSeq read{"r", seq, static_cast<std::uint32_t>(seq.size())};
  ScanScratch scratch;
  int added = find_repeats(read, hits, settings, scratch);
  EXPECT_EQ(added, static_cast<int>(hits.size()));
  std::vector<Hit> out;
  for (const SsrHit& r : hits) out.push_back({r.start, r.end, r.motif});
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
        ScanCase{"CACACACACACAC", {{1, 13, "AC"}}}, ScanCase{"GTGTGTGTGTGTGTGT", {{1, 16, "AC"}}},
        ScanCase{"TTTAAGAAGAAGAAGTTT", {{4, 15, "AAG"}}},
        ScanCase{"CCCAGATAGATAGATACCC", {{4, 16, "AGAT"}}},
        ScanCase{"CCCAGATAGATAGATCCC", {}},  // 12-base tetranucleotide repeat scores 8
        ScanCase{"ACGTTACGTTACGTTAC", {{1, 17, "AACGT"}}}, ScanCase{"AAAAAAAAAAAAAAAAAAC", {}},
        ScanCase{"ACACACAGACACACACAC", {{1, 18, "AC"}}},          // substitution
        ScanCase{"AAGAAGAAGAAAGAAGAAGAAGTTT", {{1, 22, "AAG"}}},  // extra base
        ScanCase{"AAGAAGAAGAGAAGAAGAAGTTT", {{1, 20, "AAG"}}},    // missing base
        ScanCase{"ACACACNCACACACAC", {{1, 16, "AC"}}},
        ScanCase{"ACACACACACACGGGGGGGGGGTGTGTGTGTGTG", {{1, 12, "AC"}, {22, 34, "AC"}}},
        ScanCase{"ACACACACACACAGAGAGAGAGAG", {{1, 13, "AC"}}}, ScanCase{"A", {}}, ScanCase{"", {}},
        // Perfect repeats are reported from 12 bases (units 2, 3), 13 (4) and 14 (5).
        ScanCase{"GGATCCAGCAGCAGCAGTTGGC", {{6, 17, "AGC"}}},
        ScanCase{"CATGCATGCATGCTTT", {{1, 13, "ATGC"}}},
        ScanCase{"AAAGCAAAGCAAAGTT", {{1, 14, "AAAGC"}}}, ScanCase{"AAAGCAAAGCAAATT", {}},
        ScanCase{"CATGCATGCATGTTT", {}},
        // A unit holding an N is not a candidate; an N inside the repeat is passed over.
        ScanCase{"NACACACACACACNNNN", {{2, 13, "AC"}}},
        // Lower case is not the upper-case base.
        ScanCase{"acacacacacacacac", {{1, 16, "unk"}}}));

TEST(RepeatScan, HitsViewTheScannedRead) {
  std::string seq = "TTTAAGAAGAAGAAGTTT";
  std::string name = "read/1 with a long name that is kept whole " + std::string(300, 'x');
  HitList hits;
  ScanSeq read{name, seq, static_cast<std::uint32_t>(seq.size())};
  ScanScratch scratch;
  ASSERT_EQ(find_repeats(read, hits, {}, scratch), 1);
  EXPECT_EQ(hits[0].id.data(), name.data());
  EXPECT_EQ(hits[0].seq.data(), seq.data());
  EXPECT_EQ(hits[0].seq.size(), seq.size());
  EXPECT_EQ(hits[0].assigned, 0);
  EXPECT_EQ(hits[0].stack_id, -1);
  // Hits are appended behind what the list already holds.
  ASSERT_EQ(find_repeats(read, hits, {}, scratch), 1);
  EXPECT_EQ(hits.size(), 2u);
}

TEST(RepeatExtension, FailureLeavesTheStateUnchanged) {
  std::string seq = "ACACACACACA";  // score 9: succeeds
  ScanSeq read{"r", seq, static_cast<std::uint32_t>(seq.size())};
  RepeatMatch m{0, 2, 2, 0, 0, 0};
  ASSERT_EQ(extend_repeat(read, m, {}), 1);
  EXPECT_EQ(m.pos, 11);
  EXPECT_EQ(m.score, 9);
  EXPECT_EQ(m.phase, 1);

  std::string shorter = "ACACACACAC";  // score 8: not above the threshold
  ScanSeq read2{"r", shorter, static_cast<std::uint32_t>(shorter.size())};
  RepeatMatch m2{0, 2, 2, 0, 0, 0};
  const RepeatMatch before = m2;
  EXPECT_EQ(extend_repeat(read2, m2, {}), 0);
  EXPECT_EQ(m2.pos, before.pos);
  EXPECT_EQ(m2.score, before.score);
}

TEST(RepeatExtension, BestStateIsTheFirstReachedOfEqualScores) {
  // After the repeat, "G" costs 2 and the following "A C" earn 2 back: the best stays at the
  // end of the perfect part.
  std::string seq = "ACACACACACACGAC";
  ScanSeq read{"r", seq, static_cast<std::uint32_t>(seq.size())};
  RepeatMatch m{0, 2, 2, 0, 0, 0};
  ASSERT_EQ(extend_repeat(read, m, {}), 1);
  EXPECT_EQ(m.score, 10);
  EXPECT_EQ(m.pos, 12);
}

TEST(RepeatScan, ScoresFollowTheSettings) {
  // With a match score of 2 an 8-base dinucleotide repeat scores 12 but stays below 12 bases.
  const ScanSettings two{2, -2};
  EXPECT_EQ(scan("GGACACACACGG", two), std::vector<Hit>{});
  EXPECT_EQ(scan("ACACACACACAC", two), (std::vector<Hit>{{1, 12, "AC"}}));
}

// The scan without ruling anything out: every position, every unit length, each extended by
// `extend` (the plain recursion unless said otherwise).
template <typename Extend>
std::vector<Hit> reference_scan(const std::string& seq, Extend extend) {
  ScanSeq read{"r", seq, static_cast<std::uint32_t>(seq.size())};
  const int len = static_cast<int>(seq.size());
  std::vector<Hit> hits;
  int pos = 0;
  while (pos < len) {
    int accepted = 0;
    RepeatMatch match{};
    for (int u = min_unit_length; u <= max_unit_length && accepted == 0; ++u) {
      if (pos + u > len) continue;
      const std::string unit =
          seq.substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(u));
      if (unit.find('N') != std::string::npos ||
          unit.find_first_not_of(unit[0]) == std::string::npos)
        continue;
      match = RepeatMatch{pos, pos + u, u, 0, 0, 0};
      if (extend(read, match)) accepted = u;
    }
    if (accepted == 0) {
      ++pos;
      continue;
    }
    if (match.pos - pos >= min_length)
      hits.push_back(
          {pos + 1, match.pos, std::string(unit_string(accepted, pos, match.pos - 1, seq, 1))});
    pos = match.pos;
  }
  return hits;
}

std::string random_read(std::mt19937& rng, std::size_t length) {
  std::string read(length, 'A');
  for (char& c : read) c = rng() % 50 == 0 ? 'N' : "ACGT"[rng() % 4];
  return read;
}

// Repeats of random units, with substituted, missing and extra bases and Ns, between random
// stretches; now and then a run of one base.
std::string repeat_rich_read(std::mt19937& rng, std::size_t length) {
  std::string read;
  while (read.size() < length) {
    read += random_read(rng, rng() % 12);
    std::string unit = random_read(rng, 2 + rng() % 4);
    if (rng() % 8 == 0) unit = std::string(unit.size(), unit[0]);
    std::string repeat;
    for (std::size_t n = 1 + rng() % 12; n > 0; --n) repeat += unit;
    for (std::size_t errors = rng() % 4; errors > 0; --errors) {
      const std::size_t at = rng() % repeat.size();
      switch (rng() % 4) {
        case 0: repeat[at] = "ACGT"[rng() % 4]; break;
        case 1: repeat.erase(at, 1); break;
        case 2: repeat.insert(at, 1, "ACGT"[rng() % 4]); break;
        default: repeat[at] = 'N'; break;
      }
      if (repeat.empty()) break;
    }
    read += repeat;
  }
  read.resize(length);
  return read;
}

std::vector<Hit> plain_scan(const std::string& seq, const ScanSettings& settings) {
  return reference_scan(seq, [&](const ScanSeq& read, RepeatMatch& match) {
    return extend_repeat(read, match, settings);
  });
}

std::vector<Hit> fast_scan(const std::string& read, const ScanSettings& settings,
                           ScanScratch& scratch) {
  HitList found;
  ScanSeq scan{"r", read, static_cast<std::uint32_t>(read.size())};
  find_repeats(scan, found, settings, scratch);
  std::vector<Hit> got;
  for (const SsrHit& h : found) got.push_back({h.start, h.end, h.motif});
  return got;
}

struct PointsCase {
  std::int64_t exact;
  std::int64_t error;
  std::size_t longest;  // reads the plain recursion can still afford under these points
};

class ScanAgainstPlainRecursion : public testing::TestWithParam<PointsCase> {};

TEST_P(ScanAgainstPlainRecursion, SameHitsOnRandomAndRepeatRichReads) {
  const PointsCase& c = GetParam();
  const ScanSettings settings{c.exact, c.error};
  std::mt19937 rng(static_cast<unsigned>(c.exact * 7919 + c.error * 31 + 5));
  ScanScratch scratch;  // one scratch for every read, as a worker uses it
  for (int r = 0; r < 300; ++r) {
    const std::size_t length = rng() % (c.longest + 1);
    const std::string read = r % 3 == 0 ? random_read(rng, length) : repeat_rich_read(rng, length);
    ASSERT_EQ(fast_scan(read, settings, scratch), plain_scan(read, settings)) << read;
  }
}

// The default points, the weakest and strongest the command line takes, and points on either
// side of the thresholds (a match alone above match_min_score; errors one match, eight matches
// or nothing can pay for).
INSTANTIATE_TEST_SUITE_P(Points, ScanAgainstPlainRecursion,
                         testing::Values(PointsCase{1, -2, 70}, PointsCase{1, -1, 50},
                                         PointsCase{2, -3, 70}, PointsCase{3, -2, 60},
                                         PointsCase{1, -8, 300}, PointsCase{1, -9, 300},
                                         PointsCase{8, -2, 40}, PointsCase{9, -2, 40},
                                         PointsCase{1, INT_MIN, 300},
                                         PointsCase{INT_MAX, INT_MIN, 60},
                                         PointsCase{2, -1000, 300}, PointsCase{INT_MAX, -1, 14},
                                         PointsCase{1000, -1, 14}, PointsCase{INT_MAX, -2, 16}));

// Reads as long as real amplicons, across several mask words, where the plain recursion is too
// slow: the memoised extension (itself checked against the plain recursion) extends every
// position and unit.
TEST(ScanAgainstEveryExtension, SameHitsOnLongReads) {
  for (const ScanSettings settings :
       {ScanSettings{1, -2}, ScanSettings{1, -1}, ScanSettings{3, -5}}) {
    std::mt19937 rng(
        static_cast<unsigned>(17 + settings.exact_match_points - settings.error_match_points));
    ScanScratch scratch;
    RepeatExtender extender;
    for (int r = 0; r < 200; ++r) {
      const std::size_t length = 150 + rng() % 200;
      const std::string read =
          r % 4 == 0 ? random_read(rng, length) : repeat_rich_read(rng, length);
      const std::vector<Hit> expected =
          reference_scan(read, [&](const ScanSeq& scan, RepeatMatch& match) {
            return extender.extend(scan, match, settings);
          });
      ASSERT_EQ(fast_scan(read, settings, scratch), expected) << read;
    }
  }
}

// The word-wise candidate rows equal the base-by-base ones, for reads of every length around
// the word boundaries, with N, runs of one base and repeats, under the thresholds' edges.
TEST(CandidateMarks, WordWiseEqualsBaseByBase) {
  std::mt19937 rng(23);
  ScanScratch fast;
  ScanScratch plain;
  for (const ScanSettings settings : {ScanSettings{1, -2}, ScanSettings{1, -1}, ScanSettings{9, -2},
                                      ScanSettings{INT_MAX, INT_MIN}}) {
    for (int r = 0; r < 600; ++r) {
      const std::size_t length = r < 200 ? static_cast<std::size_t>(r) : rng() % 400;
      const std::string read =
          r % 2 == 0 ? random_read(rng, length) : repeat_rich_read(rng, length);
      fast.mark_candidates(read, settings);
      plain.mark_candidates_plain(read, settings);
      for (int u = min_unit_length; u <= max_unit_length; ++u)
        for (std::size_t pos = 0; pos < read.size() + 70; ++pos)
          ASSERT_EQ(fast.candidate(u, pos), plain.candidate(u, pos))
              << read << " unit " << u << " pos " << pos;
    }
  }
}

}  // namespace
}  // namespace genotyper

#include "sample_assignment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assign_test_pairs.h"
#include "test_support.h"

using namespace assign_test;
using demultiplexer::assign_samples;
using demultiplexer::find_sample_by_index;

namespace {

const std::string primer_f = "GACTTCAGGCTAGCATCGAT";
const std::string primer_r = "CTGAACGTTGCAAGTCCATG";

// A pair as the locus stage leaves it: each read cut after its prefix.
PE_Read cut_pair(Orientation orientation, const std::string& r1_prefix,
                 const std::string& r2_prefix) {
  PE_Read pair = make_pair("@s", r1_prefix + primer_f + filler(40, 5),
                           r2_prefix + primer_r + filler(40, 6));
  pair.r1.cut_front(static_cast<int>(r1_prefix.size()));
  pair.r2.cut_front(static_cast<int>(r2_prefix.size()));
  pair.orientation = orientation;
  return pair;
}

std::string name(const Index* index) { return index ? index->index_name : ""; }

struct Tables {
  IndexList forward{{"F01", "ACGTTGCA"}, {"F02", "GGATCCTA"}, {"F03", "CTAGAGTC"}};
  IndexList reverse{{"R01", "TTGGCCAA"}, {"R02", "CAGTACTG"}};
  SampleList samples{{"S1", "F01", "R01"}, {"S2", "F02", "R02"}, {"S2b", "F02", "R02"}};
};

struct WindowCase {
  const char* name;
  std::string prefix;  // the R1 prefix of an FR pair
  std::string expected;  // forward index name, empty for none
};

// The forward index is sought in the n + 1 bases in front of the forward tail.
TEST(AssignSamples, IndexWindowInFrontOfTheTail) {
  Tables t;
  const std::string f02 = "GGATCCTA";
  const std::string tail = m13_forward;
  const WindowCase cases[] = {
      // Tail at 12: the window is positions 3 to 11.
      {"tail at 12, index at 4..11", "AAAA" + f02 + tail, "F02"},
      {"tail at 12, index at 3..10", "AAA" + f02 + "A" + tail, "F02"},
      {"tail at 12, index at 2..9 starts outside the window", "AA" + f02 + "AA" + tail, ""},
      // Tail at 9 (9 - 8 < 2): the window is everything in front of the tail.
      {"tail at 9, index at 0..7", f02 + "A" + tail, "F02"},
      {"tail at 9, index at 1..8", "A" + f02 + tail, "F02"},
      // Tail at 6 or earlier: no room for an index.
      {"tail at 6", f02.substr(2) + tail, ""},
      {"prefix of 7 bases", f02.substr(1), ""},
      {"no tail", "AAAA" + f02 + filler(18, 9), ""},
      {"tail with one mismatch is still found", "AAAA" + f02 + "TGTAAAACGTCGGCCAGT", "F02"},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PE_Read> pairs{cut_pair(Orientation::FR, c.prefix, "")};
    assign_samples(pairs, t.forward, t.reverse, t.samples, 1, 0.95F);
    EXPECT_EQ(name(pairs[0].forward_index), c.expected);
    EXPECT_EQ(pairs[0].reverse_index, nullptr);
    EXPECT_EQ(pairs[0].sample, nullptr);
  }
}

TEST(AssignSamples, TheMoreThanSixRuleAndTheUsersThresholds) {
  // 6-base indexes show the position limit itself: a tail at 6 is too early, at 7 it is not.
  IndexList forward{{"F6", "ACGGTA"}};
  const IndexList none;
  const SampleList samples;
  std::vector<PE_Read> pairs{cut_pair(Orientation::FR, "ACGGTA" + m13_forward, ""),
                             cut_pair(Orientation::FR, "CACGGTA" + m13_forward, "")};
  assign_samples(pairs, forward, none, samples, 1, 0.95F);
  EXPECT_EQ(pairs[0].forward_index, nullptr);
  EXPECT_EQ(pairs[1].forward_index, &forward[0]);

  // An 8-base index missing its first base in front of a tail at 7: 7 of 8 bases and one gap
  // pass -s 0.85 -g 1, but neither -s 0.95 nor -g 0.
  IndexList eight{{"F8", "TACGGTAC"}};
  for (auto [gap, similarity, found] : {std::tuple{1, 0.85F, true}, std::tuple{1, 0.95F, false},
                                        std::tuple{0, 0.85F, false}}) {
    std::vector<PE_Read> one{cut_pair(Orientation::FR, "ACGGTAC" + m13_forward, "")};
    assign_samples(one, eight, none, samples, gap, similarity);
    EXPECT_EQ(one[0].forward_index != nullptr, found) << gap << " " << similarity;
  }
}

TEST(AssignSamples, NamesAndSampleByOrientation) {
  Tables t;
  const std::string f01 = "ACGTTGCA";
  const std::string f03 = "CTAGAGTC";
  const std::string r01 = "TTGGCCAA";
  const std::string r02 = "CAGTACTG";
  const std::string fwd_side = "AAAA" + f01 + m13_forward;
  const std::string rev_side = "AAAA" + r01 + m13_reverse;
  struct Case {
    const char* name;
    PE_Read pair;
    std::string forward;  // empty for none
    std::string reverse;
    std::string sample;
  } cases[] = {
      {"FR: forward index in R1's prefix", cut_pair(Orientation::FR, fwd_side, rev_side), "F01",
       "R01", "S1"},
      {"RF: reverse index in R1's prefix", cut_pair(Orientation::RF, rev_side, fwd_side), "F01",
       "R01", "S1"},
      {"RF with the FR layout finds nothing", cut_pair(Orientation::RF, fwd_side, rev_side), "",
       "", ""},
      {"two names with no sample configured",
       cut_pair(Orientation::FR, "AAAA" + f03 + m13_forward, "AAAA" + r02 + m13_reverse), "F03",
       "R02", ""},
      {"only the forward index", cut_pair(Orientation::FR, fwd_side, "AAAA" + m13_reverse),
       "F01", "", ""},
      {"same pair of names twice: the first sample wins",
       cut_pair(Orientation::FR, "AAAA" + t.forward[1].index_seq + m13_forward,
                "AAAA" + r02 + m13_reverse),
       "F02", "R02", "S2"},
      {"no locus: no search", cut_pair(Orientation::None, fwd_side, rev_side), "", "", ""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PE_Read> pairs{c.pair};
    assign_samples(pairs, t.forward, t.reverse, t.samples, 1, 0.95F);
    const PE_Read& p = pairs[0];
    EXPECT_EQ(name(p.forward_index), c.forward);
    EXPECT_EQ(name(p.reverse_index), c.reverse);
    EXPECT_EQ(p.sample ? p.sample->sample_name : "", c.sample);
    // The prefixes are consumed, searched or not.
    EXPECT_FALSE(p.r1.has_prefix);
    EXPECT_FALSE(p.r2.has_prefix);
    EXPECT_EQ(p.r1.sequence(), c.pair.r1.sequence());
  }
}

TEST(AssignSamples, FirstIndexInFileOrderWins) {
  // Both indexes pass a lenient threshold; the earlier one is taken although the later one is
  // exact.
  const IndexList forward{{"NEAR", "ACGTTGCT"}, {"EXACT", "ACGTTGCA"}};
  const IndexList reverse;
  const SampleList samples;
  std::vector<PE_Read> pairs{cut_pair(Orientation::FR, "AAAAACGTTGCA" + m13_forward, "")};
  assign_samples(pairs, forward, reverse, samples, 1, 0.85F);
  EXPECT_EQ(name(pairs[0].forward_index), "NEAR");
  std::vector<PE_Read> strict{cut_pair(Orientation::FR, "AAAAACGTTGCA" + m13_forward, "")};
  assign_samples(strict, forward, reverse, samples, 1, 0.95F);
  EXPECT_EQ(name(strict[0].forward_index), "EXACT");
}

TEST(FindSampleByIndex, FirstExactMatchOfBothNames) {
  const SampleList samples{{"S1", "F01", "R01"}, {"S2", "F01", "R02"}, {"S3", "F01", "R02"}};
  EXPECT_EQ(find_sample_by_index(samples, "F01", "R02"), &samples[1]);
  EXPECT_EQ(find_sample_by_index(samples, "F01", "R01"), &samples[0]);
  EXPECT_EQ(find_sample_by_index(samples, "f01", "R01"), nullptr);
  EXPECT_EQ(find_sample_by_index(samples, "R01", "F01"), nullptr);
  EXPECT_EQ(find_sample_by_index(samples, "F01", ""), nullptr);
  EXPECT_EQ(find_sample_by_index(samples, "F01", "R0"), nullptr);
  EXPECT_EQ(find_sample_by_index(SampleList{}, "F01", "R01"), nullptr);
}

}  // namespace

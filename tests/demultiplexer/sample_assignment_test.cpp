#include "demultiplexer/sample_assignment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assign_test_pairs.h"
#include "test_support.h"

using namespace assign_test;
using demultiplexer::assign_samples;
using demultiplexer::close_indexes;
using demultiplexer::find_sample_by_index;
using demultiplexer::IndexSearchSettings;
using demultiplexer::QueryScratch;
using demultiplexer::SampleAssigner;

namespace {

const std::string primer_f = "GACTTCAGGCTAGCATCGAT";
const std::string primer_r = "CTGAACGTTGCAAGTCCATG";

// A pair as the locus stage leaves it: each read cut after its prefix.
ReadPair cut_pair(Orientation orientation, const std::string& r1_prefix,
                  const std::string& r2_prefix) {
  ReadPair pair =
      make_pair("@s", r1_prefix + primer_f + filler(40, 5), r2_prefix + primer_r + filler(40, 6));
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
  std::string prefix;    // the R1 prefix of an FR pair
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
    std::vector<ReadPair> pairs{cut_pair(Orientation::FR, c.prefix, "")};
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
  std::vector<ReadPair> pairs{cut_pair(Orientation::FR, "ACGGTA" + m13_forward, ""),
                              cut_pair(Orientation::FR, "CACGGTA" + m13_forward, "")};
  assign_samples(pairs, forward, none, samples, 1, 0.95F);
  EXPECT_EQ(pairs[0].forward_index, nullptr);
  EXPECT_EQ(pairs[1].forward_index, &forward[0]);

  // An 8-base index missing its first base in front of a tail at 7: 7 of 8 bases and one gap
  // pass -s 0.85 -g 1, but neither -s 0.95 nor -g 0.
  IndexList eight{{"F8", "TACGGTAC"}};
  for (auto [gap, similarity, found] :
       {std::tuple{1, 0.85F, true}, std::tuple{1, 0.95F, false}, std::tuple{0, 0.85F, false}}) {
    std::vector<ReadPair> one{cut_pair(Orientation::FR, "ACGGTAC" + m13_forward, "")};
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
    ReadPair pair;
    std::string forward;  // empty for none
    std::string reverse;
    std::string sample;
  } cases[] = {
      {"FR: forward index in R1's prefix", cut_pair(Orientation::FR, fwd_side, rev_side), "F01",
       "R01", "S1"},
      {"RF: reverse index in R1's prefix", cut_pair(Orientation::RF, rev_side, fwd_side), "F01",
       "R01", "S1"},
      {"RF with the FR layout finds nothing", cut_pair(Orientation::RF, fwd_side, rev_side), "", "",
       ""},
      {"two names with no sample configured",
       cut_pair(Orientation::FR, "AAAA" + f03 + m13_forward, "AAAA" + r02 + m13_reverse), "F03",
       "R02", ""},
      {"only the forward index", cut_pair(Orientation::FR, fwd_side, "AAAA" + m13_reverse), "F01",
       "", ""},
      {"same pair of names twice: the first sample wins",
       cut_pair(Orientation::FR, "AAAA" + t.forward[1].index_seq + m13_forward,
                "AAAA" + r02 + m13_reverse),
       "F02", "R02", "S2"},
      {"no locus: no search", cut_pair(Orientation::None, fwd_side, rev_side), "", "", ""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ReadPair> pairs{c.pair};
    assign_samples(pairs, t.forward, t.reverse, t.samples, 1, 0.95F);
    const ReadPair& p = pairs[0];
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
  std::vector<ReadPair> pairs{cut_pair(Orientation::FR, "AAAAACGTTGCA" + m13_forward, "")};
  assign_samples(pairs, forward, reverse, samples, 1, 0.85F);
  EXPECT_EQ(name(pairs[0].forward_index), "NEAR");
  std::vector<ReadPair> strict{cut_pair(Orientation::FR, "AAAAACGTTGCA" + m13_forward, "")};
  assign_samples(strict, forward, reverse, samples, 1, 0.95F);
  EXPECT_EQ(name(strict[0].forward_index), "EXACT");
}

// The forward index an FR pair with this R1 prefix gets, -1 standing for the first-passing
// rule at -s 0.85 -g 1.
std::string forward_index_found(const IndexList& forward, const std::string& prefix,
                                int index_errors) {
  const IndexList reverse;
  const SampleList samples;
  const IndexSearchSettings settings{1, 0.85F, index_errors};
  const SampleAssigner assigner(forward, reverse, samples, settings);
  std::vector<ReadPair> pairs{cut_pair(Orientation::FR, prefix, "")};
  QueryScratch scratch;
  assigner.assign(pairs, scratch);
  EXPECT_FALSE(pairs[0].r1.has_prefix);
  return name(pairs[0].forward_index);
}

TEST(AssignSamples, NearestIndexWithinTheAllowedEdits) {
  const Tables t;
  const IndexList tied{{"A", "ACGTACGT"}, {"B", "ACGTACGA"}};
  const IndexList twice{{"X", "ACGTACGT"}, {"X", "ACGTACGT"}};
  const IndexList near_first{{"NEAR", "ACGTTGCT"}, {"EXACT", "ACGTTGCA"}};
  const IndexList two_names{{"A1", "ACGTACGT"}, {"C", "TTGGCCAA"}, {"A2", "ACGTACGT"}};
  const IndexList codes{{"RY", "ACRTAYGT"}, {"N", "TTNNCCAA"}};
  const std::string in_front = "AAAA";
  const struct {
    const char* name;
    const IndexList& table;
    std::string index;  // as it stands in the read, between "AAAA" and the forward tail
    int index_errors;
    std::string expected;
  } cases[] = {
      {"exact, 0 allowed", t.forward, "GGATCCTA", 0, "F02"},
      {"one substitution, 0 allowed", t.forward, "GGTTCCTA", 0, ""},
      {"one substitution, 1 allowed", t.forward, "GGTTCCTA", 1, "F02"},
      {"one lost base, 1 allowed", t.forward, "GGATCTA", 1, "F02"},
      {"one extra base, 1 allowed", t.forward, "GGATCCCTA", 1, "F02"},
      {"two substitutions, 1 allowed", t.forward, "GGTTCCTT", 1, ""},
      {"two substitutions, 2 allowed", t.forward, "GGTTCCTT", 2, "F02"},
      {"three substitutions, 2 allowed", t.forward, "GCTTCCTT", 2, ""},
      {"equally near two indexes", tied, "ACGTACGC", 1, ""},
      {"exact for one of two indexes one edit apart", tied, "ACGTACGA", 1, "B"},
      {"one index listed twice is no tie", twice, "ACGTACGT", 1, "X"},
      {"the nearest wins over the first in file order", near_first, "ACGTTGCA", 1, "EXACT"},
      {"the first passing wins in the default rule", near_first, "ACGTTGCA", -1, "NEAR"},
      {"one sequence under two names goes to the first", two_names, "ACGTACGT", 1, "A1"},
      {"and so in the default rule", two_names, "ACGTACGT", -1, "A1"},
      {"IUPAC codes stand for their bases", codes, "ACGTACGT", 0, "RY"},
      {"IUPAC codes, N for any base", codes, "TTGACCAA", 0, "N"},
      {"IUPAC codes and an error", codes, "ACCTACGT", 1, "RY"},
      {"IUPAC codes in the default rule", codes, "ACGTACGT", -1, "RY"},
      {"IUPAC codes and an error in the default rule", codes, "TTGACCAT", -1, "N"},
      {"a read in lower case", t.forward, "ggatccta", 0, "F02"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(forward_index_found(c.table, in_front + c.index + m13_forward, c.index_errors),
              c.expected);
  }
}

// A read in lower case is matched as upper case in both rules, its tail and index included.
TEST(AssignSamples, ReadsInLowerCase) {
  const Tables t;
  std::string prefix = "AAAAGGATCCTA" + m13_forward;
  for (char& c : prefix) c = static_cast<char>(c - 'A' + 'a');
  EXPECT_EQ(forward_index_found(t.forward, prefix, 1), "F02");
  EXPECT_EQ(forward_index_found(t.forward, prefix, -1), "F02");
}

// The window stands where the tail is; without a tail, or without room for an index in front
// of it, there is no index, as in the default rule.
TEST(AssignSamples, NearestIndexTakesItsWindowFromTheTail) {
  const Tables t;
  const std::string f02 = "GGATCCTA";
  std::string wrong_first_base = m13_forward;
  wrong_first_base[0] = 'G';
  std::string wrong_inner_base = m13_forward;
  wrong_inner_base[9] = 'T';
  const struct {
    const char* name;
    std::string prefix;
    std::string nearest;      // with --index-errors 1
    std::string first_found;  // with the default rule (-s 0.85 -g 1)
  } cases[] = {
      {"no tail", "AAAA" + f02 + filler(18, 9), "", ""},
      {"tail at 6", f02.substr(2) + m13_forward, "", ""},
      {"two index bases in front of the window", "A" + f02 + "AAA" + m13_forward, "", ""},
      {"tail with an inner substitution", "AAAA" + f02 + wrong_inner_base, "F02", "F02"},
      // The alignment search can miss such a tail (here it aligns the tail's first base to
      // the index's last T); by edit distance it is found.
      {"tail with a wrong first base", "TCGGCAAT" + wrong_first_base, "F08", ""},
      {"a wrong first base and room for no index", "GCAAT" + wrong_first_base, "", ""},
  };
  IndexList forward = t.forward;
  forward.push_back({"F08", "TCGGCAAT"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(forward_index_found(forward, c.prefix, 1), c.nearest);
    EXPECT_EQ(forward_index_found(forward, c.prefix, -1), c.first_found);
  }
}

TEST(AssignSamples, NearestIndexesOnBothSidesGiveTheSample) {
  const Tables t;
  const SampleAssigner assigner(t.forward, t.reverse, t.samples, {1, 0.95F, 1});
  // F01 and R02 with one substitution each, in both orientations.
  const std::string forward_side = "AAAA" + std::string("ACGTTGCT") + m13_forward;
  const std::string reverse_side = "AAAA" + std::string("CAGTACTC") + m13_reverse;
  std::vector<ReadPair> pairs{cut_pair(Orientation::FR, forward_side, reverse_side),
                              cut_pair(Orientation::RF, reverse_side, forward_side)};
  QueryScratch scratch;
  assigner.assign(pairs, scratch);
  for (const ReadPair& p : pairs) {
    EXPECT_EQ(name(p.forward_index), "F01");
    EXPECT_EQ(name(p.reverse_index), "R02");
    EXPECT_EQ(p.sample, nullptr);  // no sample is configured for F01 and R02
  }
}

TEST(CloseIndexes, PairsCloserThanTwiceTheErrorsPlusOne) {
  const IndexList indexes{{"A", "ACGTACGT"}, {"B", "ACGTACGA"}, {"C", "ACGTAGGA"},
                          {"D", "TTTTTTTT"}, {"E", "ACGTACGT"}, {"A", "ACGTACGC"}};
  auto pairs = [&](int index_errors) {
    std::vector<std::string> found;
    for (const auto& c : close_indexes(indexes, index_errors))
      found.push_back(c.first->index_name + c.second->index_name + std::to_string(c.distance));
    return found;
  };
  // The two entries named A are one index listed with two sequences: never reported.
  EXPECT_EQ(pairs(0), (std::vector<std::string>{"AE0"}));
  EXPECT_EQ(pairs(1), (std::vector<std::string>{"AB1", "AC2", "AE0", "BC1", "BE1", "BA1", "CE2",
                                                "CA2", "EA1"}));
  EXPECT_EQ(pairs(2).size(), 9u);  // D is 6 or more edits from every other index
}

TEST(CloseIndexes, WarningsNameBothIndexesAndTheirDistance) {
  const IndexList forward{{"F1", "ACGTACGT"}, {"F2", "ACGTACGA"}};
  const IndexList reverse{{"R1", "AACCGGTT"}, {"R2", "AACCGGTT"}, {"R3", "GGGGCCCC"}};
  toolkit::CapturingConsole console;
  demultiplexer::warn_close_indexes(forward, reverse, 1, console);
  EXPECT_EQ(console.err_text(),
            "warning: forward indexes \"F1\" and \"F2\" are 1 edit apart; --index-errors 1 "
            "tells indexes apart only at 3 or more\n"
            "warning: reverse indexes \"R1\" and \"R2\" have one sequence; --index-errors gives "
            "its reads to \"R1\", the first in the table: \"R2\" is ignored and its samples get "
            "no pairs\n");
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

#include "genotyper/model/locus_reads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace genotyper {
namespace {

struct ReadShape {
  std::string seq;
  std::vector<std::int64_t> stacks;  // one hit per stack
  std::int64_t total;
};

struct GroupCase {
  std::string name;
  std::vector<ReadShape> reads;
  std::vector<std::vector<std::int64_t>> loci;
};

class GroupStacks : public testing::TestWithParam<GroupCase> {};

TEST_P(GroupStacks, JoinsTheStacksOfOneAmplicon) {
  const GroupCase& c = GetParam();
  std::vector<HitRead> reads;
  for (const ReadShape& shape : c.reads) {
    HitRead& r = reads.emplace_back();
    r.seq = shape.seq;
    r.total = shape.total;
    int at = 20;
    for (std::int64_t s : shape.stacks) r.hits.push_back({at, at + 13, s, "AC"}), at += 20;
  }
  EXPECT_EQ(group_stacks(reads), c.loci);
}

const std::string kPrimerA = "AAAACCCCGGGGTTTTACGT";
const std::string kPrimerB = "TTTTGGGGCCCCAAAATGCA";

INSTANTIATE_TEST_SUITE_P(
    Fixtures, GroupStacks,
    testing::Values(
        GroupCase{
            "SeparateLoci", {{kPrimerA + "x", {0}, 50}, {kPrimerB + "y", {1}, 40}}, {{0}, {1}}},
        // A short repeat in the flank: both hits in every read.
        GroupCase{"HitsInTheSameReads",
                  {{kPrimerA + "x", {0, 1}, 50}, {kPrimerB + "z", {2}, 30}},
                  {{0, 1}, {2}}},
        // Alleles split into stacks by the sequence beside the repeat, same primer.
        GroupCase{"SharedPrimer",
                  {{kPrimerA + "x", {0}, 50}, {kPrimerB + "y", {1}, 40}, {kPrimerA + "z", {2}, 30}},
                  {{0, 2}, {1}}},
        // One chimeric read is too few to join two loci.
        GroupCase{
            "OneChimeraJoinsNothing",
            {{kPrimerA + "x", {0}, 500}, {kPrimerB + "y", {1}, 400}, {kPrimerA + "c", {0, 1}, 1}},
            {{0}, {1}}},
        // A stack whose reads start with another primer only now and then stays apart.
        GroupCase{
            "FewReadsWithTheOtherPrimer",
            {{kPrimerA + "x", {0}, 500}, {kPrimerB + "y", {1}, 400}, {kPrimerA + "y", {1}, 3}},
            {{0}, {1}}},
        // A small stack whose few reads carry hits of two loci (reads with errors, chimeras) joins
        // the one it is tied to most, and the two loci stay apart.
        GroupCase{"SmallStackTiedToTwoLociJoinsOne",
                  {{kPrimerA + "x", {0}, 500},
                   {kPrimerB + "y", {1}, 400},
                   {kPrimerA + "e", {0, 2}, 3},
                   {kPrimerB + "f", {1, 2}, 2}},
                  {{0, 2}, {1}}}),
    [](const testing::TestParamInfo<GroupCase>& info) { return info.param.name; });

}  // namespace
}  // namespace genotyper

#include "genotyper/model/read_model.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace genotyper {
namespace {

// A dinucleotide locus with moderate stutter, as it might have been estimated.
ReadModel dinucleotide_model() {
  ReadModel m;
  m.minus_one = 0.15;
  m.minus_two = 0.02;
  m.plus_one = 0.02;
  m.background = 0.01;
  m.balance = 0.5;
  m.concentration = 6;
  return m;
}

struct SampleCase {
  std::string name;
  std::map<int, std::int64_t> reads;  // length -> reads
  CallStatus status;
  int allele1, allele2;
  unsigned flags;  // flags that must be set
};

class SampleRule : public testing::TestWithParam<SampleCase> {};

TEST_P(SampleRule, CallsTheGenotypeTheReadsShow) {
  const SampleCase& c = GetParam();
  std::vector<int> lengths;
  std::vector<std::int64_t> counts;
  for (const auto& [length, n] : c.reads) {
    lengths.push_back(length);
    counts.push_back(n);
  }
  const SampleCall call =
      call_sample(lengths, counts, 2, dinucleotide_model(), CallSettings{20, 20});
  EXPECT_EQ(call.status, c.status);
  if (c.allele1 != 0) {
    EXPECT_EQ(call.allele1, c.allele1);
    EXPECT_EQ(call.allele2, c.allele2);
  }
  EXPECT_EQ(call.flags & c.flags, c.flags);
  if (c.status == CallStatus::Called) {
    EXPECT_GE(call.quality, 20);
    EXPECT_EQ(call.flags & (kManyAlleles | kLowDepth), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    CountTables, SampleRule,
    testing::Values(
        SampleCase{
            "ClearHomozygote", {{20, 15}, {22, 100}, {24, 2}}, CallStatus::Called, 22, 22, 0},
        // 60 reads from each allele: 22 puts 9 at 20, 20 puts 9 at 18.
        SampleCase{"HeterozygoteOneUnitApartUnderStutter",
                   {{18, 10}, {20, 57}, {22, 48}},
                   CallStatus::Called,
                   20,
                   22,
                   0},
        SampleCase{"ImbalancedHeterozygote",
                   {{18, 5}, {20, 30}, {24, 14}, {26, 90}},
                   CallStatus::Called,
                   20,
                   26,
                   0},
        SampleCase{"LongerAlleleWithFewerReads",
                   {{24, 8}, {26, 60}, {30, 5}, {32, 33}},
                   CallStatus::Called,
                   26,
                   32,
                   0},
        SampleCase{"BelowDepth", {{20, 2}, {22, 10}}, CallStatus::LowDepth, 22, 22, kLowDepth},
        SampleCase{"NoReads", {{20, 0}, {22, 0}}, CallStatus::LowDepth, 0, 0, kLowDepth},
        SampleCase{"ThreeStrongAlleles",
                   {{20, 50}, {24, 50}, {28, 45}},
                   CallStatus::ManyAlleles,
                   0,
                   0,
                   kManyAlleles},
        // Equally well explained as a homozygote with its stutter or as a balanced-looking pair.
        SampleCase{"AmbiguousAtLowDepth", {{20, 6}, {22, 16}}, CallStatus::LowQuality, 0, 0, 0}),
    [](const testing::TestParamInfo<SampleCase>& info) { return info.param.name; });

// Where one-unit stutter outgrows the allele, a sample with few reads can show none at the allele
// itself: the allele one unit above the sample's peak is still a candidate, and the pattern (the
// peak over the reads one unit below it, as the allele's stutter gives them) points to it.
TEST(SampleRule, AlleleWithoutReadsOfItsOwnIsACandidate) {
  ReadModel m;
  m.minus_one = 0.5;
  m.minus_two = 0.2;
  m.plus_one = 0.02;
  m.background = 0.01;
  const SampleCall call = call_sample({18, 20, 22}, {8, 18, 0}, 2, m, CallSettings{5, 10});
  EXPECT_EQ(call.allele1, 22);
  EXPECT_EQ(call.allele2, 22);
  EXPECT_EQ(call.reads1, 0);
}

// From many heterozygotes the shares' distribution is taken as the reads show it: shares that no
// heterozygote shows get next to no weight (a beta fitted to the same shares keeps tails there),
// so a deep homozygote is not mistaken for a heterozygote with a vanishing second allele.
TEST(ShareFit, ManyHeterozygotesGiveTheSharesTheyShow) {
  std::vector<std::pair<double, double>> shares;
  for (int i = 0; i < 60; ++i) {
    const double share = 0.2 + 0.6 * i / 59.0;
    shares.emplace_back(std::round(100 * share), std::round(100 * (1 - share)));
  }
  const std::optional<ShareSpread> few = fit_shares({shares.begin(), shares.begin() + 20});
  ASSERT_TRUE(few.has_value());
  EXPECT_TRUE(few->weights.empty());
  const std::optional<ShareSpread> many = fit_shares(shares);
  ASSERT_TRUE(many.has_value());
  ASSERT_EQ(many->weights.size(), static_cast<std::size_t>(kShareSteps));
  double outside = 0, total = 0;
  for (int k = 0; k < kShareSteps; ++k) {
    const double share = (k + 0.5) / kShareSteps;
    total += many->weights[static_cast<std::size_t>(k)];
    if (share < 0.2 || share > 0.8) outside += many->weights[static_cast<std::size_t>(k)];
  }
  EXPECT_NEAR(total, 1, 1e-9);
  EXPECT_LT(outside, 0.01);
  EXPECT_NEAR(many->balance, 0.5, 0.02);

  // A homozygote with reads one unit short at the locus's stutter rate, against the alternative
  // of a heterozygote whose shorter allele has hardly any molecules.
  ReadModel m = dinucleotide_model();
  m.minus_one = 0.1;
  m.balance = 0.5, m.concentration = 6;  // the beta that fits these shares
  const std::vector<int> lengths = {18, 20, 22};
  const std::vector<std::int64_t> reads = {3, 25, 220};
  const SampleCall with_beta = call_sample(lengths, reads, 2, m, CallSettings{20, 20});
  m.share_weights = many->weights;
  const SampleCall with_histogram = call_sample(lengths, reads, 2, m, CallSettings{20, 20});
  EXPECT_EQ(with_histogram.allele1, 22);
  EXPECT_EQ(with_histogram.status, CallStatus::Called);
  EXPECT_GT(with_histogram.quality, with_beta.quality + 10) << with_beta.quality;
}

// Expected read counts of one sample under a stutter pattern (no sampling noise).
std::map<int, std::int64_t> reads_of(int a, int b, double share, std::int64_t depth, double s1,
                                     double s2, double p1) {
  std::map<int, double> expected;
  for (const auto& [allele, w] : {std::pair{a, share}, std::pair{b, 1 - share}}) {
    expected[allele] += w * (1 - s1 - s2 - p1);
    expected[allele - 2] += w * s1;
    expected[allele - 4] += w * s2;
    expected[allele + 2] += w * p1;
  }
  std::map<int, std::int64_t> out;
  for (const auto& [length, x] : expected)
    out[length] = std::llround(x * static_cast<double>(depth));
  return out;
}

LocusCounts population(double s1, double s2, double p1,
                       const std::vector<std::array<int, 2>>& genotypes, std::int64_t depth) {
  std::vector<std::map<int, std::int64_t>> samples;
  std::map<int, int> index;
  for (std::size_t i = 0; i < genotypes.size(); ++i) {
    const double share = 0.35 + 0.3 * static_cast<double>(i % 5) / 4;  // 0.35 to 0.65
    samples.push_back(reads_of(genotypes[i][0], genotypes[i][1], share, depth, s1, s2, p1));
    for (const auto& [length, n] : samples.back()) index[length] = 0;
  }
  LocusCounts counts;
  counts.unit = 2;
  for (auto& [length, i] : index) {
    i = static_cast<int>(counts.lengths.size());
    counts.lengths.push_back(length);
  }
  for (const auto& sample : samples) {
    std::vector<std::int64_t>& row = counts.counts.emplace_back(counts.lengths.size(), 0);
    for (const auto& [length, n] : sample) row[static_cast<std::size_t>(index[length])] += n;
  }
  return counts;
}

const std::vector<std::array<int, 2>> kGenotypes = {
    {20, 20}, {20, 22}, {22, 22}, {20, 26}, {22, 26}, {26, 26}, {20, 20},
    {22, 24}, {24, 26}, {20, 24}, {24, 24}, {22, 22}, {20, 22}, {26, 26},
    {22, 26}, {20, 26}, {24, 24}, {20, 20}, {22, 24}, {26, 26}};

struct StutterCase {
  std::string name;
  double s1, s2, p1;
  std::int64_t depth;  // heavier stutter needs more reads for a confident call
};

class LocusEstimate : public testing::TestWithParam<StutterCase> {};

// The rates come from the samples themselves: even where a stutter peak outgrows its allele, every
// sample gets its true genotype and the estimate lands near the truth.
TEST_P(LocusEstimate, RecoversStutterAndEveryGenotype) {
  const StutterCase& c = GetParam();
  const LocusCounts counts = population(c.s1, c.s2, c.p1, kGenotypes, c.depth);
  const LocusCalls result = call_locus(counts, CallSettings{20, 20});
  ASSERT_EQ(result.calls.size(), kGenotypes.size());
  for (std::size_t i = 0; i < kGenotypes.size(); ++i) {
    EXPECT_EQ(result.calls[i].status, CallStatus::Called) << i;
    EXPECT_EQ(result.calls[i].allele1, kGenotypes[i][0]) << i;
    EXPECT_EQ(result.calls[i].allele2, kGenotypes[i][1]) << i;
  }
  EXPECT_NEAR(result.model.minus_one, c.s1, 0.03);
}

INSTANTIATE_TEST_SUITE_P(StutterLevels, LocusEstimate,
                         testing::Values(StutterCase{"Low", 0.05, 0.005, 0.005, 80},
                                         StutterCase{"Typical", 0.2, 0.04, 0.02, 80},
                                         StutterCase{"PeakOutgrowsAllele", 0.45, 0.2, 0.05, 200}),
                         [](const testing::TestParamInfo<StutterCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace genotyper

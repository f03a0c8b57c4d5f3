// Real loci vary between samples beyond counting: one sample's stutter is twice another's, and
// stray reads gather at a length now and then. The model allows for it, so that a few stray reads
// make no confident allele and a clear homozygote is called.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "genotyper/model/read_model.h"
#include "model_fixtures.h"

namespace genotyper {
namespace {

struct Sample {
  std::array<int, 2> genotype;
  std::map<int, std::int64_t> reads;
};

// Dinucleotide samples of 120 reads whose one-unit stutter ranges from 8 % to 28 %; every
// fourth homozygote has 3 to 6 stray reads three units above its allele.
std::vector<Sample> varied_population() {
  const std::vector<std::array<int, 2>> genotypes = {
      {20, 20}, {20, 22}, {22, 22}, {20, 26}, {22, 26}, {26, 26}, {24, 24}, {22, 24},
      {24, 26}, {20, 24}, {22, 22}, {26, 26}, {20, 20}, {24, 24}, {22, 26}, {20, 22}};
  std::vector<Sample> out;
  int strays = 0;
  for (int copy = 0; copy < 3; ++copy)
    for (std::size_t i = 0; i < genotypes.size(); ++i) {
      const auto [a, b] = genotypes[i];
      const double s1 =
          0.08 + 0.2 * static_cast<double>((i * 7 + static_cast<std::size_t>(copy) * 3) % 9) / 8;
      const double share = a == b ? 1 : 0.4 + 0.2 * static_cast<double>((i + copy) % 3) / 2;
      std::map<int, double> expected;
      for (const auto& [allele, w] : {std::pair{a, share}, std::pair{b, 1 - share}}) {
        expected[allele] += w * (1 - s1 - s1 / 5 - 0.02);
        expected[allele - 2] += w * s1;
        expected[allele - 4] += w * s1 / 5;
        expected[allele + 2] += w * 0.02;
      }
      Sample s{genotypes[i], {}};
      for (const auto& [length, x] : expected) s.reads[length] = std::llround(120 * x);
      if (a == b && ++strays % 4 == 0) s.reads[a + 6] += 3 + strays % 4 + (copy % 2) * 3;
      out.push_back(s);
    }
  return out;
}

TEST(Dispersion, StraysMakeNoAlleleAndHomozygotesAreCalled) {
  const std::vector<Sample> samples = varied_population();
  LocusCounts counts = model_fixtures::counts_of(samples);
  // The shares as many loci's heterozygotes show them (0.4 to 0.6).
  std::vector<std::pair<double, double>> shares;
  shares.reserve(30);
  for (int i = 0; i < 30; ++i) shares.emplace_back(48 + i % 25, 72 - i % 25);
  const std::optional<ShareSpread> pooled = fit_shares(shares);
  ASSERT_TRUE(pooled.has_value());
  const LocusCalls result = call_locus(counts, CallSettings{10, 20}, &*pooled);
  EXPECT_GT(result.model.stutter_spread, 0);  // the samples' stutter varies
  int called = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const SampleCall& c = result.calls[i];
    const auto [a, b] = samples[i].genotype;
    if (c.status != CallStatus::Called) {
      EXPECT_NE(a, b) << "homozygote " << i << " not called, quality " << c.quality;
      continue;
    }
    ++called;
    EXPECT_EQ(c.allele1, a) << i;
    EXPECT_EQ(c.allele2, b) << i;
  }
  EXPECT_GE(called, static_cast<int>(samples.size()) * 9 / 10);
}

}  // namespace
}  // namespace genotyper

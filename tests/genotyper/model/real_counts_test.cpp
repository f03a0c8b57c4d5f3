// The model on counts as real loci give them: stutter that varies between samples, a few
// heterozygotes whose second allele has only a few reads, and a homopolymer that varies beside
// an invariant dinucleotide.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "genotyper/model/read_model.h"
#include "genotyper/model/repeat_unit.h"
#include "model_fixtures.h"

namespace genotyper {
namespace {

using model_fixtures::counts_of;
using model_fixtures::repeat;

struct Sample {
  std::array<int, 2> genotype;
  std::map<int, std::int64_t> reads;
  bool weak = false;  // a heterozygote whose second allele has a few reads
};

// A dinucleotide locus of alleles 20 to 30, about 110 reads a sample, one-unit stutter from 6 %
// to 26 % varying between samples; every fourth heterozygote's second allele, at least three
// units from the first, has 4 to 6 reads only.
std::vector<Sample> real_like_population() {
  const std::vector<std::array<int, 2>> genotypes = {
      {20, 20}, {20, 26}, {22, 22}, {22, 28}, {24, 24}, {20, 28}, {26, 26}, {22, 30},
      {28, 28}, {24, 30}, {30, 30}, {20, 30}, {22, 22}, {26, 30}, {24, 24}, {20, 26}};
  std::vector<Sample> out;
  int hets = 0;
  for (int copy = 0; copy < 4; ++copy)
    for (std::size_t i = 0; i < genotypes.size(); ++i) {
      const auto [a, b] = genotypes[i];
      const double s1 =
          0.06 + 0.2 * static_cast<double>((i * 5 + static_cast<std::size_t>(copy) * 3) % 9) / 8;
      Sample s{genotypes[i], {}};
      double share = 1;
      if (a != b) {
        s.weak = ++hets % 4 == 0;
        share = s.weak ? 1 - (4.0 + hets % 3) / 110 : 0.4 + 0.2 * ((i + copy) % 3) / 2.0;
      }
      std::map<int, double> expected;
      for (const auto& [allele, w] : {std::pair{a, share}, std::pair{b, 1 - share}}) {
        expected[allele] += w * (1 - s1 - s1 / 5 - 0.02);
        expected[allele - 2] += w * s1;
        expected[allele - 4] += w * s1 / 5;
        expected[allele + 2] += w * 0.02;
      }
      for (const auto& [length, x] : expected)
        if (const std::int64_t n = std::llround(110 * x); n > 0) s.reads[length] = n;
      out.push_back(s);
    }
  return out;
}

// A clear homozygote is called whatever its stutter, and a heterozygote whose second allele has
// a few reads is never called a confident homozygote: the reads cannot tell that allele from
// strays, so it stays uncalled unless it is called right. The weak heterozygotes teach the model
// no shares near 0 or 1 either, which would make every homozygote with stutter doubtful.
TEST(RealCounts, HomozygotesCalledAndWeakAllelesNotCalledAway) {
  const std::vector<Sample> samples = real_like_population();
  const LocusCalls result = call_locus(counts_of(samples), CallSettings{10, 20});
  int homozygotes = 0, weak = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const SampleCall& c = result.calls[i];
    const auto [a, b] = samples[i].genotype;
    const bool right = c.allele1 == a && c.allele2 == b;
    if (a == b) {
      ++homozygotes;
      EXPECT_EQ(c.status, CallStatus::Called) << "homozygote " << i << " quality " << c.quality;
      EXPECT_TRUE(right) << i;
    } else if (samples[i].weak) {
      ++weak;
      if (c.status == CallStatus::Called) {
        EXPECT_TRUE(right) << "weak heterozygote " << i;
      }
      if (!right) {
        EXPECT_TRUE(c.flags & kUnexplainedPeaks) << i;
      }
    } else if (c.status == CallStatus::Called) {
      EXPECT_TRUE(right) << i;
    }
  }
  EXPECT_GT(homozygotes, 20);
  EXPECT_GT(weak, 5);
}

// The heterozygotes the shares are learnt from leave out those whose weaker allele has fewer
// than 7 reads, as well as those whose alleles lie within each other's stutter.
TEST(RealCounts, SharesLearntFromHeterozygotesOfEnoughReads) {
  LocusCalls calls;
  auto add = [&](int a, int b, std::int64_t ra, std::int64_t rb) {
    SampleCall& c = calls.calls.emplace_back();
    c.status = CallStatus::Called;
    c.allele1 = a, c.allele2 = b, c.reads1 = ra, c.reads2 = rb;
  };
  add(20, 26, 60, 50);  // kept
  add(20, 26, 110, 4);  // a weak second allele
  add(20, 26, 6, 100);  // a weak first allele
  add(20, 26, 7, 9);    // few reads, but both alleles read: kept
  add(20, 24, 60, 50);  // within the stutter of each other
  add(20, 20, 110, 110);
  const auto shares = clear_heterozygotes(calls, 2);
  const std::vector<std::pair<double, double>> kept = {{60, 50}, {7, 9}};
  EXPECT_EQ(shares, kept);
}

// A few reads one base off the allele of a pentanucleotide (an indel in the read, no stutter
// step) make no second allele of a homozygote of 170 reads.
TEST(RealCounts, ReadsOneBaseOffMakeNoAllele) {
  ReadModel m;
  m.minus_one = 0.016, m.minus_two = 0.002, m.plus_one = 0.002, m.background = 0.009;
  m.concentration = 8.5;
  m.stutter_spread = 1;
  std::vector<int> lengths;
  for (int x = 170; x <= 200; ++x) lengths.push_back(x);
  m.frequency.assign(lengths.size(), 0.005);
  m.frequency[194 - 170] = 0.57, m.frequency[189 - 170] = 0.2, m.frequency[199 - 170] = 0.1;
  std::vector<std::int64_t> counts(lengths.size(), 0);
  counts[194 - 170] = 166, counts[195 - 170] = 4, counts[189 - 170] = 2;
  const SampleCall c = call_sample(lengths, counts, 5, m, CallSettings{10, 20});
  EXPECT_EQ(c.status, CallStatus::Called) << "quality " << c.quality;
  EXPECT_EQ(c.allele1, 194);
  EXPECT_EQ(c.allele2, 194);
}

// A homopolymer whose alleles differ by two bases beside an invariant (AC)5: the lengths and the
// repeat found agree on two bases, but the bases the alleles differ by step by one, and so does
// its stutter. A dinucleotide whose alleles differ by one of its units keeps its unit.
TEST(RealCounts, HomopolymerBesideDinucleotideStepsByOneBase) {
  struct Case {
    std::string shorter, longer;
    int unit;
  };
  const std::vector<Case> cases = {
      {repeat("A", 9) + repeat("AC", 5), repeat("A", 11) + repeat("AC", 5), 1},
      {repeat("AC", 8), repeat("AC", 9), 2},
  };
  for (const Case& c : cases) {
    const std::string shorter = "TTGACAGT" + c.shorter + "GTTGCA";
    const std::string longer = "TTGACAGT" + c.longer + "GTTGCA";
    HitRead a, b;
    a.seq = shorter, b.seq = longer;
    a.total = b.total = 40;
    MeasuredLocus locus;
    locus.reads.push_back({&a, static_cast<int>(shorter.size()), shorter, "", ""});
    locus.reads.push_back({&b, static_cast<int>(longer.size()), longer, "", ""});
    const int s = static_cast<int>(shorter.size()), l = static_cast<int>(longer.size());
    LocusCounts counts;
    counts.lengths = {s - 1, s, l - 1, l};
    counts.counts = {{0, 40, 0, 0}, {0, 0, 0, 40}, {0, 20, 0, 20}, {4, 36, 0, 0}, {0, 0, 5, 35}};
    Periodicity dinucleotide;
    dinucleotide.match[2] = dinucleotide.match[4] = dinucleotide.match[6] = 1;
    EXPECT_EQ(repeat_unit(dinucleotide, counts, inserted_period(locus, counts)), c.unit)
        << c.shorter;
  }
}

}  // namespace
}  // namespace genotyper

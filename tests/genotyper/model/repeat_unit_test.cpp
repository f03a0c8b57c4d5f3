#include "model/repeat_unit.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace genotyper {
namespace {

std::string repeat(const std::string& unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// Per-sample reads by length.
LocusCounts counts_of(const std::vector<std::map<int, std::int64_t>>& samples) {
  LocusCounts c;
  for (const auto& s : samples)
    for (const auto& [length, n] : s) c.lengths.push_back(length);
  std::sort(c.lengths.begin(), c.lengths.end());
  c.lengths.erase(std::unique(c.lengths.begin(), c.lengths.end()), c.lengths.end());
  for (const auto& s : samples) {
    auto& row = c.counts.emplace_back(c.lengths.size(), 0);
    for (const auto& [length, n] : s)
      row[static_cast<std::size_t>(std::lower_bound(c.lengths.begin(), c.lengths.end(), length) -
                                   c.lengths.begin())] = n;
  }
  return c;
}

struct UnitCase {
  std::string name;
  std::string repeat;  // the sequence of the stack's hits
  std::vector<std::map<int, std::int64_t>> samples;
  int unit;
};

class RepeatUnit : public testing::TestWithParam<UnitCase> {};

// The unit comes from the repeat as read and the lengths the samples show, whatever motif the
// stack displays.
TEST_P(RepeatUnit, ComesFromTheReads) {
  const UnitCase& c = GetParam();
  const std::string seq = "GGCATTCAGG" + c.repeat + "TTGCAGCCAT";
  HitRead r;
  r.seq = seq;
  r.total = 50;
  r.hits.push_back({11, 10 + static_cast<int>(c.repeat.size()), 0, "unk"});
  const Periodicity p = repeat_periodicity({&r}, {0});
  EXPECT_EQ(repeat_unit(p, counts_of(c.samples)), c.unit);
}

INSTANTIATE_TEST_SUITE_P(
    Loci, RepeatUnit,
    testing::Values(
        UnitCase{"Dinucleotide", repeat("AC", 12), {{{20, 40}, {22, 30}}, {{24, 50}}}, 2},
        // Alleles four bases apart: the repeat's period, not the spacing of the alleles.
        UnitCase{"DinucleotideAllelesFourApart",
                 repeat("AG", 10),
                 {{{20, 40}, {24, 30}}, {{28, 50}}, {{20, 50}}},
                 2},
        UnitCase{"Trinucleotide", repeat("ATC", 8), {{{21, 40}, {27, 30}}, {{24, 50}}}, 3},
        UnitCase{"CompoundOfTwoDinucleotides",
                 repeat("AC", 6) + repeat("AG", 5),
                 {{{22, 40}, {26, 40}}, {{22, 60}}},
                 2},
        // A pentamer found in the reads, while the alleles step by two bases.
        UnitCase{"StrayPentamer",
                 repeat("AATCG", 3),
                 {{{30, 40}, {32, 30}}, {{34, 50}}, {{36, 20}, {30, 20}}},
                 2},
        // The only variation is a homopolymer beside an invariant dinucleotide repeat.
        UnitCase{"HomopolymerBesideInvariantRepeat",
                 repeat("AC", 5),
                 {{{20, 40}, {21, 30}}, {{22, 50}}, {{21, 60}}, {{19, 30}, {22, 30}}},
                 1},
        UnitCase{"OneAllele", repeat("TTTC", 5), {{{40, 40}}, {{40, 60}}}, 4}),
    [](const testing::TestParamInfo<UnitCase>& info) { return info.param.name; });

}  // namespace
}  // namespace genotyper

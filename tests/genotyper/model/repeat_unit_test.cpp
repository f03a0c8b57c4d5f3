#include "genotyper/model/repeat_unit.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model_fixtures.h"

namespace genotyper {
namespace {

using model_fixtures::counts_of;
using model_fixtures::repeat;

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

// A homopolymer whose alleles differ by five bases beside an invariant (CG)5: the lengths alone
// would give a pentamer and the repeat the scan finds a dinucleotide; the bases the alleles
// differ by give the unit.
TEST(RepeatUnit, HomopolymerFromTheBasesTheAllelesDifferBy) {
  const std::string shorter = "TTGACAGT" + repeat("C", 6) + repeat("CG", 5) + "ATTGCA";
  const std::string longer = "TTGACAGT" + repeat("C", 11) + repeat("CG", 5) + "ATTGCA";
  HitRead a, b;
  a.seq = shorter, b.seq = longer;
  a.total = b.total = 40;
  MeasuredLocus locus;
  locus.reads.push_back({&a, static_cast<int>(shorter.size()), shorter, "", ""});
  locus.reads.push_back({&b, static_cast<int>(longer.size()), longer, "", ""});
  const int s = static_cast<int>(shorter.size()), l = static_cast<int>(longer.size());
  const LocusCounts counts =
      counts_of({{{s, 40}}, {{l, 40}}, {{s, 20}, {l, 20}}, {{s - 1, 5}, {s, 35}}});
  EXPECT_EQ(inserted_period(locus, counts), 1);
  Periodicity dinucleotide;
  dinucleotide.match[2] = dinucleotide.match[4] = dinucleotide.match[6] = 1;
  EXPECT_EQ(repeat_unit(dinucleotide, counts, inserted_period(locus, counts)), 1);
  EXPECT_EQ(repeat_unit(dinucleotide, counts), 5);  // the lengths alone
}

}  // namespace
}  // namespace genotyper

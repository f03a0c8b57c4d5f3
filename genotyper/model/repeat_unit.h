// The repeat unit of a locus, from its reads: the period of its repeat and of its alleles'
// length differences. A stack's displayed motif can be `unk` (a compound or interrupted repeat)
// or a stray motif of a flank, and the stutter steps of the model are taken in this unit.
#pragma once

#include <cstdint>
#include <vector>

#include "genotyper/model/allele_region.h"
#include "genotyper/model/locus_reads.h"
#include "genotyper/model/read_model.h"

namespace genotyper {

inline constexpr int kMaxUnit = 6;

// The share of bases of the sequences equal to the base `period` further on, weighted by the
// reads carrying them; per period from 1 to kMaxUnit (index 0 unused).
struct Periodicity {
  double match[kMaxUnit + 1] = {};
};

// The periodicity of the repeat hits of `stacks` in the reads.
Periodicity repeat_periodicity(const std::vector<const HitRead*>& reads,
                               const std::vector<std::int64_t>& stacks);

// The shortest period of the bases that the locus's two commonest alleles differ by (their
// most-read sequences, past the bases they share at both ends): 1 for a homopolymer; 0 where it
// is unknown (one allele) or longer than kMaxUnit.
int inserted_period(const MeasuredLocus& locus, const LocusCounts& counts);

// The unit: the shortest period that the repeat holds to (nearly every base equal to the one a
// period on), unless the alleles' lengths disagree with it or the bases the alleles differ by
// hold to a shorter period; then the period of the bases the alleles differ by where it divides
// nearly all differences between the lengths samples show as alleles, or else the longest
// period that does.
int repeat_unit(const Periodicity& periodicity, const LocusCounts& counts, int inserted = 0);

}  // namespace genotyper

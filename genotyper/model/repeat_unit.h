// The repeat unit of a locus, from its reads: the period of its repeat and of its alleles'
// length differences. A stack's displayed motif can be `unk` (a compound or interrupted repeat)
// or a stray motif of a flank, and the stutter steps of the model are taken in this unit.
#pragma once

#include <cstdint>
#include <vector>

#include "locus_reads.h"
#include "read_model.h"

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

// The unit: the shortest period that the repeat holds to (nearly every base equal to the one a
// period on), unless the alleles' lengths disagree with it, then the longest period that
// divides nearly all differences between the lengths samples show as alleles.
int repeat_unit(const Periodicity& periodicity, const LocusCounts& counts);

}  // namespace genotyper

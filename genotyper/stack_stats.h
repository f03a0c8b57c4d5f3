// Stack statistics: the stacks table built from the numbered hits, with one allele per repeat
// length and, in each allele, the reads per sample of the unique reads carrying that length.
#pragma once

#include "genotyper/records.h"

namespace genotyper {

// The stacks in increasing stack number. A hit's reads are those of its catalogue entry: the
// one the search set in the hit, or else the one with its sequence (the plain lookup, which
// gives the same table); a hit whose read is missing from the catalogue ends the run.
StackTable build_stacks(const HitList& hits, const Catalogue& catalogue);

}  // namespace genotyper

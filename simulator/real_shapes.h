// Shapes of real loci that the accurate mode must handle, each off by default: a dinucleotide
// whose reads make its motif come out wrong, a homopolymer beside an invariant repeat, long
// alleles that run past the read, a very short allele, a second product of the same primers,
// a locus whose reads are mostly primer dimers; and per sample and locus the spread of shares
// and stutter beyond the binomial, and heterozygotes whose second allele has 2 to 6 reads.
// Their draws come from streams of their own, so that without them the design is unchanged.
#pragma once

#include "simulator/model.h"
#include "simulator/random.h"

namespace simulator {

// Gives locus `l` (drawn, flanks not yet) at most one of the structural shapes; the old shapes
// are then left out. `left` is the left flank's length. Returns the right flank's length the
// shape needs, 0 for the usual draw.
int draw_real_shape(Rng& rng, const Settings& settings, int left, Locus& l);
// Redraws what a shape varies along with the flanks (the stretch that confuses the motif).
void redraw_real_parts(Rng& rng, Locus& l);
// The design check of a locus with a structural shape: every repeat the scan finds lies in the
// region between the flanks; a motif-confusion locus's every repeat is named with a unit other
// than two bases; the alleles of a long or short locus, short alleles left out, scan as exactly
// their repeat.
bool real_scans_cleanly(const Locus& l);
// The primer-dimer share and the paralog of locus `number` (1-based), and the cells' paralog
// genotypes, spread of shares and stutter, and weak second alleles.
void draw_real_products(const Settings& settings, int number, Design& d);
void draw_real_cells(const Settings& settings, Design& d);

// How many bases of a forward read follow the forward primer's first base: an allele whose
// amplicon is longer is not measured by the read.
int read_reach(int read_length);
// The read measures allele `i` of the locus when at least this many of its bases follow the
// region, as the genotyper needs.
inline constexpr int kMeasuredTail = 16;
bool read_measures(const Locus& l, std::size_t i, int read_length);

}  // namespace simulator

// The design's draws of a locus, shared by the locus shapes of real runs (real_shapes.h).
#pragma once

#include <string>

#include "simulator/model.h"
#include "simulator/random.h"

namespace simulator {

int draw_unit_length(Rng& rng);  // 2 to 5 bases, dinucleotides most common
// A primitive unit that is not a homopolymer.
std::string draw_unit(Rng& rng, int length);
// Shortest allele (units) so that one error inside the repeat still leaves it found.
int least_units(Rng& rng, int unit_length);
int most_alleles(int unit_length);
// The chance that a molecule loses one unit in PCR, by unit length.
double draw_stutter(Rng& rng, int unit_length, double scale);
// Every length a simple locus's molecules can carry (stutter included) scans as exactly one
// repeat with exactly its bounds.
bool scans_cleanly(const Locus& l);

}  // namespace simulator

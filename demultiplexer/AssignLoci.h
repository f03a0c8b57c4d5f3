// Locus assignment: finds the locus whose two primers stand near the start of a pair's reads,
// cuts both reads at the primers and cleans their 3' ends.
#pragma once

#include <span>

#include "records.h"

// Assigns a locus, an orientation and the primer cuts to every pair of `slice`. Loci are tried
// in table order against the reads as loaded; the first whose primers are found wins.
void AssignLoci(std::span<PE_Read> slice, const LocusList& loci);

// Shortens each read of an assigned pair where the reverse complement of the other read's
// primer stands near its 3' end, so that no read runs into the opposite primer.
void clean_reads_3_end(PE_Read& pair, int max_gap, float min_similarity);

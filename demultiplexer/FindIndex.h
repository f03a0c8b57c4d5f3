// Sample assignment: finds the M13 tails in the prefixes a primer cut left, the index just in
// front of each tail, and the sample configured for the two index names; and the summary table.
#pragma once

#include <span>
#include <string_view>

#include "output_file.h"
#include "records.h"

// Assigns the forward and reverse index and the sample to every pair of `slice` that has a
// locus. `max_gap` and `min_similarity` govern the index search.
void AssignSample(std::span<PE_Read> slice, const IndexList& forward_indexes,
                  const IndexList& reverse_indexes, const SampleList& samples, int max_gap,
                  float min_similarity);

// The first sample configured for the two index names, or null.
const Sample* FindSampleByIndex(const SampleList& samples, std::string_view forward_name,
                                std::string_view reverse_name);

// One row per pair in list order, then the line of totals.
void SummarySampleAssign(const PairList& pairs, OutputFile& out);

// Sample assignment: finds the M13 tails in the prefixes a primer cut left, the index just in
// front of each tail, and the sample configured for the two index names.
#pragma once

#include <span>
#include <string_view>

#include "records.h"

namespace demultiplexer {

// Assigns the forward and reverse index and the sample to every pair of `slice` that has a
// locus. `max_gap` and `min_similarity` govern the index search.
void assign_samples(std::span<PE_Read> slice, const IndexList& forward_indexes,
                    const IndexList& reverse_indexes, const SampleList& samples, int max_gap,
                    float min_similarity);

// The first sample configured for the two index names, or null.
const Sample* find_sample_by_index(const SampleList& samples, std::string_view forward_name,
                                   std::string_view reverse_name);

}  // namespace demultiplexer

// The catalogue of distinct reads: every sequence of every sample once, in order of first
// appearance, with its read count per sample.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "records.h"

namespace genotyper {

// Adds one read of the sample with this key (see sample_counts.h) to the catalogue.
void add_read(Catalogue& catalogue, std::string_view id, std::string_view seq,
              std::int32_t sample);
// Streams the reads of every sample, in list order, into the catalogue; only the catalogue
// (and one sample's read IDs) is held in memory.
Catalogue GetUniqueRead(const std::vector<Fq_File>& files);

}  // namespace genotyper

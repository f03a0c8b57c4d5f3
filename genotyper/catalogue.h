// The catalogue of distinct reads: every sequence of every sample once, in order of first
// appearance, with its read count per sample.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "genotyper/records.h"
#include "toolkit/console.h"

namespace genotyper {

// Adds one read of the sample with this key (see sample_counts.h) to the catalogue, and, with
// an origin key (0 and above), to the entry's reads of that origin.
void add_read(Catalogue& catalogue, std::string_view id, std::string_view seq, std::int32_t sample,
              std::int32_t origin = -1);
// Streams the reads of every sample, in list order, into the catalogue. With more than one
// thread, samples are read side by side (each into a table of its own distinct reads, a few
// samples ahead of the one being merged) and merged in list order: the catalogue, messages and
// failures are the same for any thread count. The damaged records of each sample are reported
// on the console's standard error. Files with an origin key count their reads by origin too.
Catalogue load_catalogue(const std::vector<SampleFile>& files, int threads,
                         toolkit::Console& console);
// Keeps the catalogue until the process ends. Freeing millions of entries one by one takes
// seconds that the system saves by taking the memory back at exit, so a release build leaves
// it there (reachable, not leaked); builds that check the memory (FREE_CATALOGUE_AT_EXIT, set
// with the sanitizers and the fuzzers) free it here.
void keep_until_exit(std::unique_ptr<Catalogue> catalogue);

}  // namespace genotyper

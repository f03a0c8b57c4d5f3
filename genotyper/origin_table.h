// The origins table (--origins FILE): per stack, the reads that came from the files of each
// origin. A stack's reads are counted as Depth.txt counts them: every hit of the stack adds the
// reads of its distinct read, so the rows of a stack add up to the sum of its total_counts in
// Depth.txt.
#pragma once

#include <string>
#include <vector>

#include "genotyper/records.h"
#include "toolkit/console.h"

namespace genotyper {

// Writes "stack\torigin\treads" and one row per stack (increasing number) and origin with
// reads (in key order: the origins' first appearance in the sample list). The hits' reads are
// their catalogue entries (looked up by sequence where a hit has none). When the file cannot
// be created the table goes to standard output (the message on the console) and the result is
// false.
bool write_origin_table(const HitList& hits, const Catalogue& catalogue,
                        const std::vector<std::string>& origin_labels, const std::string& path,
                        toolkit::Console& console);

}  // namespace genotyper

// seqStat.txt: every distinct read with its read count per sample.
#pragma once

#include <string>
#include <vector>

#include "records.h"
#include "toolkit/console.h"

namespace genotyper {

// Writes the table; when the file cannot be created it goes to standard output instead (the
// message on the console) and the result is false.
bool OutputReadDepth(const Catalogue& catalogue, const std::vector<std::string>& sample_names,
                     const std::string& path, toolkit::Console& console);

}  // namespace genotyper

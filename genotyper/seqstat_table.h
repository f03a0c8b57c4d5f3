// seqStat.txt: every distinct read with its read count per sample.
#pragma once

#include <string>
#include <vector>

#include "records.h"

namespace genotyper {

// Writes the table; when the file cannot be created it goes to standard output instead and the
// result is false.
bool OutputReadDepth(const Catalogue& catalogue, const std::vector<std::string>& sample_names,
                     const std::string& path);

}  // namespace genotyper

// Depth.txt: one line per stack and repeat length with the stack's flanks and displayed motif,
// the total and the per-sample read counts.
#pragma once

#include <string>
#include <vector>

#include "genotyper/records.h"
#include "toolkit/console.h"

namespace genotyper {

// Writes the table; when the file cannot be created it goes to standard output instead (the
// message on the console) and the result is false.
bool write_depth_table(const StackTable& stacks, const std::vector<std::string>& sample_names,
                       const std::string& path, toolkit::Console& console);

}  // namespace genotyper

// seqStat.txt: every distinct read with its read count per sample.
#pragma once

#include <string>
#include <vector>

#include "genotyper/records.h"
#include "toolkit/console.h"

namespace genotyper {

// Writes the table; when the file cannot be created it goes to standard output instead (the
// message on the console) and the result is false. The rows are formatted in blocks on
// `threads` threads and written in catalogue order: the file is the same for any count.
bool write_seqstat_table(const Catalogue& catalogue, const std::vector<std::string>& sample_names,
                         const std::string& path, toolkit::Console& console, int threads = 1);
// The same table as one text, row by row with a lookup per cell: the plain reference.
std::string seqstat_text_plain(const Catalogue& catalogue,
                               const std::vector<std::string>& sample_names);

}  // namespace genotyper

// Loading of a whole paired-end run into memory, in R1 file order: the pairs of a PairStream.
#pragma once

#include <string>

#include "demultiplexer/records.h"
#include "toolkit/console.h"

namespace demultiplexer {

// Every pair PairStream gives for the two files, each with exact-size copies of its strings;
// the records left without a pair are reported on the console, and `all_mated` tells
// whether every well-formed record had its mate. An unreadable file ends the process with
// status 1.
PairList read_pairs(const std::string& r1_path, const std::string& r2_path,
                    toolkit::Console& console, bool* all_mated = nullptr);
void free_reads(PairList& pairs);

}  // namespace demultiplexer

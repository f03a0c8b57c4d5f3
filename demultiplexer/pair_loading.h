// Loading of a whole paired-end run into memory, in R1 file order: the pairs of a PairStream.
#pragma once

#include <string>

#include "records.h"

namespace demultiplexer {

// Every pair PairStream gives for the two files, each with exact-size copies of its strings;
// the dropped pairs are reported once on standard error. An unreadable file ends the process
// with status 1.
PairList ReadsPEReads(const std::string& r1_path, const std::string& r2_path);
void free_reads(PairList& pairs);

}  // namespace demultiplexer

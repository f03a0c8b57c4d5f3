// Assigned_Summary.txt: the assignment of every pair and the totals.
#pragma once

#include "records.h"
#include "toolkit/output_file.h"

namespace demultiplexer {

// One row per pair in list order (read ID, forward index, reverse index, sample and locus
// names, empty where unassigned), then the line of totals.
void write_summary(const PairList& pairs, toolkit::OutputFile& out);

}  // namespace demultiplexer

// The check that no input of a run is one of the files the run writes into its output folder
// (which it appends to or replaces): an R1 file kept as out/L1/S1.R1.fastq, a table named
// Assigned_Summary.txt there. Inputs elsewhere inside the folder, which the run never writes,
// are fine (`-o .` beside the reads).
#pragma once

#include "demultiplexer/options.h"
#include "demultiplexer/records.h"

namespace demultiplexer {

// Ends the process with status 1 and a message naming the option, the input and the output
// folder when an input is (also through a link or a second name of the same file) the summary,
// the run-in-progress mark, one of the files of the pairs without a locus, or a FASTQ file in
// a locus directory. Made after the tables are read and before anything is written.
void refuse_inputs_among_outputs(const Settings& settings, const LocusList& loci);

}  // namespace demultiplexer

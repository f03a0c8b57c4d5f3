// Sortaplex's run with the whole run in memory, one stage after the other: load every pair,
// assign loci and samples over equal slices on the worker threads, write the FASTQ tree, write
// the summary. The streaming run must give the same files and standard output; this plain
// form is kept to show that it does. It writes plain FASTQ only: gzip output is the streaming
// run's, held to its plain tree by reading it back.
#pragma once

#include "demultiplexer/options.h"
#include "toolkit/console.h"

namespace demultiplexer {

// Runs the stages after the command-line checks and returns the exit status; the progress lines
// and warnings go to the console.
int run_whole(const Settings& settings, toolkit::Console& console);

}  // namespace demultiplexer

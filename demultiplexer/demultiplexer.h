// Sortaplex, the demultiplexer: its surface in one place. The driver (main.cpp) parses and
// checks the command line and hands the run to the streaming pipeline:
//
//   Settings settings = parse_options(argc, argv);                  options.h
//   check_option_values(settings);  check_inputs(settings);         options.h
//   return run_streaming(settings, toolkit::standard_console());    streaming_run.h
//
// run_whole (whole_run.h) is the same run with every pair in memory, one stage after the
// other; the tests hold the pipeline to it. Its stages, each with its own header: the tables
// (tables.h), the pairs (pair_loading.h, over pair_stream.h), locus assignment
// (locus_assignment.h) and sample assignment (sample_assignment.h) on worker threads
// (assignment_threads.h), the FASTQ tree (output_tree.h), the summary (summary.h,
// summary_table.h) and the closing lines (run_log.h). The records they pass on are in
// records.h.
#pragma once

#include "demultiplexer/options.h"
#include "demultiplexer/records.h"
#include "demultiplexer/streaming_run.h"
#include "demultiplexer/whole_run.h"
#include "toolkit/console.h"

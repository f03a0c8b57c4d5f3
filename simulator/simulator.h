// ampsim, the simulator: what its driver, the tests and the benchmarks call.
//
//   Settings settings = parse_options(argc, argv);             // options.h, Settings in model.h
//   write_simulation(settings, command, standard_console());   // the whole run, below
//
// The steps inside the run have their own headers: make_design (model.h), generate_run (run.h,
// the pairs on worker threads), the tables and truth (tables.h), the FASTQ writers (writer.h).
#pragma once

#include <string>

#include "simulator/model.h"
#include "simulator/options.h"
#include "simulator/run.h"
#include "toolkit/console.h"

namespace simulator {

// Writes a whole simulated run under the settings' output folder: the design, its tables, the
// read pairs with their truth and, unless turned off, the genotyper's per-sample inputs;
// `command` goes into command.txt as the line that made the run. Prints the counts of the run in
// two lines on the console's standard output. A folder or file that cannot be written ends the
// process with a message naming it.
RunCounts write_simulation(const Settings& settings, const std::string& command,
                           toolkit::Console& console);

}  // namespace simulator

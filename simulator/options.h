// The simulator's command line.
#pragma once

#include "simulator/model.h"

namespace simulator {

// Parses the command line into settings; prints the usage text and ends the process for -h,
// and ends it with a message and status 1 for anything it cannot use.
Settings parse_options(int argc, char** argv);

}  // namespace simulator

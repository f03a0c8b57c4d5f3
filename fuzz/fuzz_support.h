// Shared by the libFuzzer harnesses: the toolkit's failure path throws fuzz::Rejected instead
// of ending the process (installed by fuzz_support.cpp before the first input), so that an
// input the code rejects with a message is a normal outcome of a run.
#pragma once

#include <string>

namespace fuzz {

// What a failure would have printed, and its status.
struct Rejected {
  int status;
  std::string message;
};

}  // namespace fuzz

// The run's progress on standard error: on a terminal one live line (pairs done, pairs per
// second, elapsed time), otherwise one line each time another million pairs are done.
#pragma once

#include <chrono>

#include "toolkit/console.h"

namespace demultiplexer {

class Progress {
 public:
  // On the console's standard error; `live` where that is a terminal.
  Progress(toolkit::Console& console, bool live);
  // Reports `pairs` done so far when a report is due.
  void update(long long pairs);
  // Ends the live line.
  void finish(long long pairs);

 private:
  void print(long long pairs, const char* end);
  toolkit::Console& console_;
  bool live_;
  std::chrono::steady_clock::time_point start_;
  long long next_line_ = 1000000;
};

}  // namespace demultiplexer

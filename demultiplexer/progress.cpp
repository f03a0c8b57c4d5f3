/*
 * Turns a running pair total into progress text, with the average rate since construction rather
 * than the current speed. Live mode rewrites one line at each update, and finish ends it.
 */
#include "demultiplexer/progress.h"

namespace demultiplexer {

namespace {
constexpr long long line_every = 1000000;
}

Progress::Progress(toolkit::Console& console, bool live)
    : console_(console), live_(live), start_(std::chrono::steady_clock::now()) {}

void Progress::print(long long pairs, const char* end) {
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double rate = elapsed > 0 ? static_cast<double>(pairs) / elapsed : 0;
  console_.errf("%s%lld pairs, %.0f pairs/s, %.1f s elapsed%s", live_ ? "\r" : "", pairs, rate,
                elapsed, end);
}

void Progress::update(long long pairs) {
  if (live_) {
    print(pairs, "");
  } else if (pairs >= next_line_) {
    print(pairs, "\n");
    // Goes to the next multiple above pairs, so a jump over several prints once: 2,300,000 sets
    // 3,000,000.
    next_line_ = (pairs / line_every + 1) * line_every;
  }
}

void Progress::finish(long long pairs) {
  if (live_) print(pairs, "\n");
}

}  // namespace demultiplexer

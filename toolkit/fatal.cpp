#include "fatal.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {
// Only the first thread that fails prints and ends the process; another one that fails at the
// same time waits here for the exit.
void claim_exit() {
  static std::atomic<bool> claimed{false};
  if (claimed.exchange(true))
    for (;;) pause();
}
}  // namespace

void die(int status, std::string_view message) {
  claim_exit();
  std::fflush(stdout);
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::exit(status);
}

void dief(int status, const char* format, ...) {
  claim_exit();
  std::fflush(stdout);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::exit(status);
}

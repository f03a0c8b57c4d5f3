#include "fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void die(int status, std::string_view message) {
  std::fflush(stdout);
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::exit(status);
}

void die_on_stdout(int status, std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stdout);
  std::fflush(stdout);
  std::exit(status);
}

void dief(int status, const char* format, ...) {
  std::fflush(stdout);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::exit(status);
}

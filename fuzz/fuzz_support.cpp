/*
 * Turns a toolkit fatal error into a C++ exception that a harness can catch.
 */
#include "fuzz_support.h"

#include <string_view>

#include "toolkit/fatal.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  toolkit::set_fatal_handler([](int status, std::string_view message) {
    throw fuzz::Rejected{status, std::string(message)};
  });
  return 0;
}

// The one failure path: print a message on standard error and end the process with a status.
#pragma once

#include <string_view>

[[noreturn]] void die(int status, std::string_view message);
// The printf-style form.
[[noreturn]] void dief(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));

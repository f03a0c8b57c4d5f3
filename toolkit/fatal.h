// The one failure path: print a message on standard error (or standard output where a message
// belongs there) and end the process with a status.
#pragma once

#include <string_view>

[[noreturn]] void die(int status, std::string_view message);
[[noreturn]] void die_on_stdout(int status, std::string_view message);
// printf-style forms of the two.
[[noreturn]] void dief(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));

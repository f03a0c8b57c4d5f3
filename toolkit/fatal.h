// The one failure path: print a message on standard error and end the process with a status.
// Only the first thread that fails reports; another one failing at the same time waits for the
// exit. Out of memory is reported the same way, naming what the failing thread was doing.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace toolkit {

[[noreturn]] void die(int status, std::string_view message);
// The same, then `standard_output` (such as the usage text) on standard output.
[[noreturn]] void die(int status, std::string_view message, std::string_view standard_output);
// The printf-style form.
[[noreturn]] void dief(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Ends the process with `status` after flushing standard output: the early end of a run that
// did not fail, such as after the help or version text. Like die, it ends the run only once.
[[noreturn]] void finish(int status);

// Names what the calling thread is doing for as long as it lives, e.g. Activity("reading",
// path); activities nest. When an exception leaves the innermost one, its description is kept
// as the thread's failed activity, so that the handler of the exception can still name it.
class Activity {
 public:
  Activity(std::string_view doing, std::string_view subject);
  ~Activity();
  Activity(const Activity&) = delete;
  Activity& operator=(const Activity&) = delete;
  const std::string& description() const { return description_; }

 private:
  std::string description_;
  Activity* outer_;
  int uncaught_at_start_;
};

// The description of the activity that an exception last left on the calling thread (empty if
// none); taking it clears it.
std::string take_failed_activity();
// Sets the calling thread's failed activity, for exceptions carried over from another thread.
void set_failed_activity(std::string description);

// "out of memory while <activity>" (or "out of memory") on standard error, status 1.
[[noreturn]] void die_out_of_memory();

// Runs main_fn(argc, argv) and returns its status; std::bad_alloc from it ends the process
// through die_out_of_memory(), any other exception with its text and status 1, and so does an
// exception that leaves any other thread's function. A little memory is set aside first and
// given back at the first failed allocation, so that the message still finds some.
int run_main(int argc, char** argv, int (*main_fn)(int, char**));
// Ends the process for an exception caught by the caller, as run_main does.
[[noreturn]] void die_of(const std::exception_ptr& error);

// Replaces the failure path for code that must survive failures, such as a fuzzing harness: a
// handler receives the status and the message and must not return (it may throw). Null
// restores the default. Returns the previous handler.
using FatalHandler = void (*)(int status, std::string_view message);
FatalHandler set_fatal_handler(FatalHandler handler);

}  // namespace toolkit

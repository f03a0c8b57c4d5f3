#include "toolkit/fatal.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include <unistd.h>

#include "toolkit/per_thread.h"
#include "toolkit/text.h"

namespace toolkit {

namespace {

std::atomic<FatalHandler> handler{nullptr};

// Only the first thread that fails prints and ends the process; another one that fails at the
// same time waits here for the exit.
void claim_exit() {
  static std::atomic<bool> claimed{false};
  if (claimed.exchange(true))
    for (;;) pause();
}

thread_local Activity* innermost = nullptr;

// The description of the activity an exception last left, per thread. Every thread that
// enters an activity gets its place first, so that filling it while an exception unwinds
// needs no memory.
struct FailedActivity {
  std::string text;
};
using FailedActivities = PerThread<FailedActivity>;

std::string_view failed_activity() {
  const FailedActivity* failed = FailedActivities::find();
  return failed ? std::string_view(failed->text) : std::string_view();
}

// Memory set aside by run_main and given back at the first failed allocation, so that the
// exception, the unwinding and the message still find some: a process at the very end of its
// memory would otherwise end in std::terminate, with no message. It is larger than malloc's
// mmap threshold, so that freeing it hands the address space back to every thread's arena.
constexpr std::size_t reserve_size = std::size_t{1} << 20;
std::atomic<void*> reserve{nullptr};

// The new-handler: every failed allocation still ends in std::bad_alloc, the first one after
// giving the reserve back.
void release_reserve() {
  std::free(reserve.exchange(nullptr));
  throw std::bad_alloc();
}

// The terminate handler: an exception that leaves a thread's function unhandled ends the run
// like one leaving main_fn.
std::terminate_handler previous_terminate = nullptr;
[[noreturn]] void on_terminate() {
  if (std::exception_ptr error = std::current_exception()) die_of(error);
  previous_terminate();
  std::abort();  // a terminate handler does not return
}

}  // namespace

void die(int status, std::string_view message) {
  if (FatalHandler h = handler.load()) h(status, message);
  claim_exit();
  std::fflush(stdout);
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::exit(status);
}

void die(int status, std::string_view message, std::string_view standard_output) {
  if (FatalHandler h = handler.load()) {
    std::fwrite(standard_output.data(), 1, standard_output.size(), stdout);
    h(status, message);
  }
  claim_exit();
  std::fflush(stdout);
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fwrite(standard_output.data(), 1, standard_output.size(), stdout);
  std::fflush(stdout);
  std::exit(status);
}

void dief(int status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (handler.load()) {
    std::string text = format_text(format, args);
    va_end(args);
    die(status, text);
  }
  claim_exit();
  std::fflush(stdout);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::exit(status);
}

void finish(int status) {
  claim_exit();
  std::fflush(stdout);
  std::exit(status);
}

FatalHandler set_fatal_handler(FatalHandler h) { return handler.exchange(h); }

Activity::Activity(std::string_view doing, std::string_view subject)
    : outer_(innermost), uncaught_at_start_(std::uncaught_exceptions()) {
  FailedActivities::get();
  description_.reserve(doing.size() + 1 + subject.size());
  description_.append(doing);
  if (!subject.empty()) description_.append(" ").append(subject);
  innermost = this;
}

Activity::~Activity() {
  innermost = outer_;
  // The innermost activity an exception leaves is the one to name; moving its text needs no
  // memory, which may be what ran out.
  FailedActivity* failed = FailedActivities::find();
  if (std::uncaught_exceptions() > uncaught_at_start_ && failed && failed->text.empty())
    failed->text = std::move(description_);
}

std::string take_failed_activity() {
  FailedActivity* failed = FailedActivities::find();
  if (!failed) return {};
  std::string taken = std::move(failed->text);
  failed->text.clear();
  return taken;
}

void set_failed_activity(std::string description) {
  FailedActivities::get().text = std::move(description);
}

void die_out_of_memory() {
  claim_exit();
  std::fflush(stdout);
  const std::string_view failed = failed_activity();
  const std::string_view doing =
      !failed.empty() ? failed : (innermost ? std::string_view(innermost->description()) : failed);
  std::fputs("out of memory", stderr);
  if (!doing.empty()) {
    std::fputs(" while ", stderr);
    std::fwrite(doing.data(), 1, doing.size(), stderr);
  }
  std::fputc('\n', stderr);
  std::exit(1);
}

void die_of(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    die_out_of_memory();
  } catch (const std::exception& e) {
    dief(1, "%s\n", e.what());
  } catch (...) {
    die(1, "unknown failure\n");
  }
}

int run_main(int argc, char** argv, int (*main_fn)(int, char**)) {
  void* set_aside = std::malloc(reserve_size);
  if (set_aside == nullptr) die_out_of_memory();
  reserve.store(set_aside);
  std::set_new_handler(release_reserve);
  previous_terminate = std::set_terminate(on_terminate);
  try {
    return main_fn(argc, argv);
  } catch (...) {
    die_of(std::current_exception());
  }
}

}  // namespace toolkit

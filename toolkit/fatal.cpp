#include "toolkit/fatal.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include <unistd.h>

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
thread_local std::string failed_activity;

std::string format_message(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

}  // namespace

void die(int status, std::string_view message) {
  if (FatalHandler h = handler.load()) h(status, message);
  claim_exit();
  std::fflush(stdout);
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::exit(status);
}

void dief(int status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (handler.load()) {
    std::string text = format_message(format, args);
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
  description_.reserve(doing.size() + 1 + subject.size());
  description_.append(doing);
  if (!subject.empty()) description_.append(" ").append(subject);
  innermost = this;
}

Activity::~Activity() {
  innermost = outer_;
  // The innermost activity an exception leaves is the one to name; moving its text needs no
  // memory, which may be what ran out.
  if (std::uncaught_exceptions() > uncaught_at_start_ && failed_activity.empty())
    failed_activity = std::move(description_);
}

std::string take_failed_activity() {
  std::string taken = std::move(failed_activity);
  failed_activity.clear();
  return taken;
}

void set_failed_activity(std::string description) { failed_activity = std::move(description); }

void die_out_of_memory() {
  claim_exit();
  std::fflush(stdout);
  const std::string& doing = !failed_activity.empty()
                                 ? failed_activity
                                 : (innermost ? innermost->description() : failed_activity);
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
  try {
    return main_fn(argc, argv);
  } catch (...) {
    die_of(std::current_exception());
  }
}

}  // namespace toolkit

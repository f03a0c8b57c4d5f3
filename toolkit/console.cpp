/*
 * Sends stage messages to the C library's streams, to nowhere, or into memory. The printf-style
 * forms build one string and pass it to the virtual out or err. Each shared console is a
 * function-local static, made on first use.
 */
#include "toolkit/console.h"

#include <cstdarg>
#include <cstdio>

#include "toolkit/fatal.h"
#include "toolkit/text.h"

namespace toolkit {

namespace {

class StandardConsole final : public Console {
 public:
  void out(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stdout); }
  void err(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stderr); }
  // Write errors of standard output are the driver's to report, when it flushes at the end.
  void flush() override { std::fflush(stdout); }
};

class QuietConsole final : public Console {
 public:
  void out(std::string_view /*text*/) override {}
  void err(std::string_view /*text*/) override {}
  void flush() override {}
};

}  // namespace

void Console::outf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Formatting comes first so that the message reaches out() in one call, unmixed with other
  // threads' text.
  const std::string text = format_text(format, args);
  va_end(args);
  out(text);
}

void Console::errf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = format_text(format, args);
  va_end(args);
  err(text);
}

Console& standard_console() {
  static StandardConsole console;
  return console;
}

Console& quiet_console() {
  static QuietConsole console;
  return console;
}

void CapturingConsole::out(std::string_view text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  out_.append(text);
}

void CapturingConsole::err(std::string_view text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  err_.append(text);
}

// Returns a copy made under the lock, so later appends cannot change it.
std::string CapturingConsole::out_text() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return out_;
}

std::string CapturingConsole::err_text() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return err_;
}

// The console has already taken the text, so fatal.h's die gets an empty message; a handler set
// there sees only the status.
void die(Console& console, int status, std::string_view message, std::string_view output) {
  console.err(message);
  console.out(output);
  die(status, "");
}

}  // namespace toolkit

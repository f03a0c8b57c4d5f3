// Where a stage's messages go: progress lines and notices for standard output, warnings for
// standard error. Stages print through the console they are given instead of the process's
// streams, so that the programs' drivers pass the standard console and benchmarks and tests a
// quiet or a capturing one. Failures do not come here: they go through fatal.h.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace toolkit {

class Console {
 public:
  virtual ~Console() = default;
  // The text as given (a line ends with its '\n'). One call is written whole, so messages of
  // several threads do not mix within a call.
  virtual void out(std::string_view text) = 0;
  virtual void err(std::string_view text) = 0;
  // Hands on what standard output holds back, so that a message on standard error that
  // follows comes after it where both streams go to one file.
  virtual void flush() = 0;
  // The printf-style forms; the text is formatted whole, whatever its length.
  void outf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void errf(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// The process's standard output (buffered by the C library, as every other writer of it) and
// standard error.
Console& standard_console();
// Drops everything.
Console& quiet_console();

// The one message-and-exit call of a stage that prints through a console: `message` on its
// standard error, then `output` on its standard output, then the end of the process with
// `status` (fatal.h).
[[noreturn]] void die(Console& console, int status, std::string_view message,
                      std::string_view output);

// Keeps what each stream was given, for tests; thread-safe.
class CapturingConsole final : public Console {
 public:
  void out(std::string_view text) override;
  void err(std::string_view text) override;
  void flush() override {}
  std::string out_text() const;
  std::string err_text() const;

 private:
  mutable std::mutex mutex_;
  std::string out_;
  std::string err_;
};

}  // namespace toolkit

// A buffered output file whose write and close errors are failures: the message names the file
// and the system error, and the process ends with status 1. A file opened to be replaced
// (Mode::Truncate) is removed first, so that no cut table is left to pass for a whole one.
// Standard output can stand in for a file that could not be created; it is flushed, never
// closed.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace toolkit {

class OutputFile {
 public:
  enum class Mode { Truncate, Append };
  // Whether a symbolic link at the path is followed or refused (refused: open fails with
  // ELOOP, so nothing is written outside the folder the path names).
  enum class Links { Follow, Refuse };
  // Null when the file cannot be opened (errno tells why).
  static std::unique_ptr<OutputFile> open(const std::string& path, Mode mode = Mode::Truncate,
                                          Links links = Links::Follow);
  // The reason an open failed with `error`, for messages: a refused link is named as such.
  static std::string open_error_text(int error, Links links);
  static std::unique_ptr<OutputFile> standard_output();
  ~OutputFile();  // an unclosed file is closed; errors then still end the process
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= flush_size) flush();
  }
  void put(char c) {
    buffer_.push_back(c);
    if (buffer_.size() >= flush_size) flush();
  }
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void flush();
  // Flushes and closes (standard output is only flushed).
  void close();
  const std::string& path() const { return path_; }

 private:
  OutputFile(int fd, std::string path, bool owned, bool replaced = false);
  [[noreturn]] void fail(int error);
  static constexpr std::size_t flush_size = 1 << 16;
  int fd_;
  std::string path_;
  bool owned_;
  bool replaced_;  // opened with Mode::Truncate
  // The file written, when it is a regular one, to remove it after a failure.
  bool regular_ = false;
  unsigned long long device_ = 0;
  unsigned long long inode_ = 0;
  std::string buffer_;
};

}  // namespace toolkit

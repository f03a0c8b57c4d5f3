#include "toolkit/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "toolkit/fatal.h"

namespace toolkit {

namespace {
[[noreturn]] void write_failed(const std::string& path, int error) {
  dief(1, "Can not write output file %s: %s\n", path.c_str(), std::strerror(error));
}
}  // namespace

OutputFile::OutputFile(int fd, std::string path, bool owned, bool replaced)
    : fd_(fd), path_(std::move(path)), owned_(owned), replaced_(replaced) {
  buffer_.reserve(flush_size + 4096);
  struct stat st {};
  if (replaced_ && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
    regular_ = true;
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }
}

std::unique_ptr<OutputFile> OutputFile::open(const std::string& path, Mode mode, Links links) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::Append ? O_APPEND : O_TRUNC);
  if (links == Links::Refuse) flags |= O_NOFOLLOW;
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  return std::unique_ptr<OutputFile>(new OutputFile(fd, path, true, mode == Mode::Truncate));
}

std::string OutputFile::open_error_text(int error, Links links) {
  if (error == ELOOP && links == Links::Refuse) return "is a symbolic link";
  return std::strerror(error);
}

std::unique_ptr<OutputFile> OutputFile::standard_output() {
  // Text already waiting in stdio must go out first, since this class writes to the descriptor
  // directly.
  std::fflush(stdout);
  return std::unique_ptr<OutputFile>(new OutputFile(STDOUT_FILENO, "standard output", false));
}

OutputFile::~OutputFile() { close(); }

void OutputFile::fail(int error) {
  if (replaced_ && regular_) {
    // The file at the path is removed when it is the one written (not a link to it, nor a file
    // put there meanwhile); a file written through a link is emptied.
    struct stat at_path {};
    if (::lstat(path_.c_str(), &at_path) == 0 && at_path.st_dev == device_ &&
        at_path.st_ino == inode_) {
      ::unlink(path_.c_str());
    } else if (fd_ >= 0 && ::ftruncate(fd_, 0) != 0) {
      // Nothing more can be done; the message still names the file.
    }
  }
  write_failed(path_, error);
}

void OutputFile::printf(const char* format, ...) {
  // Formatted straight into the buffer: once to learn the length, once to write.
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n < 0) fail(errno);
  const std::size_t at = buffer_.size();
  buffer_.resize(at + static_cast<std::size_t>(n) + 1);
  va_start(args, format);
  std::vsnprintf(buffer_.data() + at, static_cast<std::size_t>(n) + 1, format, args);
  va_end(args);
  buffer_.pop_back();
  if (buffer_.size() >= flush_size) flush();
}

void OutputFile::flush() {
  if (fd_ < 0) return;
  const char* data = buffer_.data();
  std::size_t left = buffer_.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

void OutputFile::close() {
  if (fd_ < 0) return;
  flush();
  if (owned_ && ::close(fd_) != 0) {
    const int error = errno;
    fd_ = -1;
    fail(error);
  }
  fd_ = -1;
}

}  // namespace toolkit

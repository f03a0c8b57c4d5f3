// A file size limit without the signal's trap: a process that ignores SIGXFSZ gets EFBIG, and
// an OutputFile that replaces a file then removes what it had cut, after its message.
#include "toolkit/file_size_limit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "test_support.h"
#include "toolkit/output_file.h"

namespace {

using test_support::TempDir;

constexpr rlim_t limit_bytes = 4096;

void limit_file_size() {
  signal(SIGXFSZ, SIG_DFL);
  const rlimit limit{limit_bytes, limit_bytes};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
}

// Writes 64 kB in one call to a new file.
int write_past_the_limit(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string bytes(std::size_t{1} << 16, 'x');
  ssize_t n = 0;
  while ((n = ::write(fd, bytes.data(), bytes.size())) > 0) {
  }
  return errno;
}

using FileSizeLimitDeathTest = testing::Test;

TEST_F(FileSizeLimitDeathTest, TheSignalIgnoredTheWriteFailsWithFileTooLarge) {
  TempDir dir;
  const std::string path = dir / "out";
  // The default: the signal ends the process.
  EXPECT_EXIT((limit_file_size(), write_past_the_limit(path), _exit(0)),
              testing::KilledBySignal(SIGXFSZ), "");
  EXPECT_EXIT((limit_file_size(), toolkit::ignore_file_size_signal(),
               _exit(write_past_the_limit(path) == EFBIG ? 0 : 1)),
              testing::ExitedWithCode(0), "");
  EXPECT_EQ(std::filesystem::file_size(path), limit_bytes);
}

TEST_F(FileSizeLimitDeathTest, AReplacedFileCutByTheLimitIsRemoved) {
  TempDir dir;
  const std::string path = dir / "table.txt";
  test_support::write_file(path, "an earlier table\n");
  auto write_table = [&] {
    limit_file_size();
    toolkit::ignore_file_size_signal();
    auto out = toolkit::OutputFile::open(path);
    for (int line = 0; line < 10000; ++line) out->write("row\t1\t2\t3\n");
    out->close();
    _exit(0);
  };
  EXPECT_EXIT(write_table(), testing::ExitedWithCode(1),
              "^Can not write output file .*table.txt: File too large\n$");
  EXPECT_FALSE(std::filesystem::exists(path));
  // An appended file keeps what it held and what was written before the limit.
  test_support::write_file(path, "kept\n");
  auto append = [&] {
    limit_file_size();
    toolkit::ignore_file_size_signal();
    auto out = toolkit::OutputFile::open(path, toolkit::OutputFile::Mode::Append);
    for (int line = 0; line < 10000; ++line) out->write("row\t1\t2\t3\n");
    out->close();
    _exit(0);
  };
  EXPECT_EXIT(append(), testing::ExitedWithCode(1), "File too large");
  EXPECT_EQ(test_support::read_file(path).substr(0, 5), "kept\n");
}

}  // namespace

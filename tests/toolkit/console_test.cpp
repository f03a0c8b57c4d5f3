#include "toolkit/console.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

// Standard output and standard error both sent to one file while in scope, as a shell's 2>&1
// does; the C library's buffering of standard output stays as it is.
class BothStreamsTo {
 public:
  explicit BothStreamsTo(const std::string& path) : out_(dup(1)), err_(dup(2)) {
    std::fflush(stdout);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
  }
  ~BothStreamsTo() {
    std::fflush(stdout);
    dup2(out_, 1);
    dup2(err_, 2);
    close(out_);
    close(err_);
  }
  BothStreamsTo(const BothStreamsTo&) = delete;
  BothStreamsTo& operator=(const BothStreamsTo&) = delete;

 private:
  int out_;
  int err_;
};

// Where both streams meet, standard error is written at once and standard output when it is
// flushed: a warning that follows a flush comes after the lines before it, one without a flush
// may overtake them. This is the order the programs' outputs have always had.
TEST(StandardConsole, KeepsTheOrderOfBothStreamsInOneFile) {
  test_support::TempDir dir;
  const std::string path = dir / "both.txt";
  {
    const BothStreamsTo both(path);
    toolkit::Console& console = toolkit::standard_console();
    console.out("one\n");
    console.flush();
    console.err("two\n");
    console.outf("%s %d\n", "three", 3);
    console.errf("four %s\n", "4");
    toolkit::quiet_console().out("never\n");
    toolkit::quiet_console().err("never\n");
  }
  // Standard output is a file here, so "three 3" waits in its buffer until the end.
  EXPECT_EQ(test_support::read_file(path), "one\ntwo\nfour 4\nthree 3\n");
}

TEST(Console, FormatsLongTextWhole) {
  const std::string long_text(100000, 'x');
  toolkit::CapturingConsole console;
  console.outf("[%s]\n", long_text.c_str());
  console.errf("%zu %s", long_text.size(), long_text.c_str());
  EXPECT_EQ(console.out_text(), "[" + long_text + "]\n");
  EXPECT_EQ(console.err_text(), "100000 " + long_text);
}

// Lines given by several threads at once arrive whole, each once.
TEST(CapturingConsole, KeepsLinesOfManyThreadsWhole) {
  toolkit::CapturingConsole console;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&console, t] {
      for (int i = 0; i < 500; ++i) {
        console.outf("thread %d line %d with some text\n", t, i);
        console.errf("thread %d warning %d\n", t, i);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  auto out_line = [](int t, int i) {
    return "thread " + std::to_string(t) + " line " + std::to_string(i) + " with some text";
  };
  auto err_line = [](int t, int i) {
    return "thread " + std::to_string(t) + " warning " + std::to_string(i);
  };
  for (const auto& [text, line] :
       {std::pair{console.out_text(), +out_line}, std::pair{console.err_text(), +err_line}}) {
    std::set<std::string> seen;
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      ASSERT_NE(end, std::string::npos);
      seen.insert(text.substr(start, end - start));
      start = end + 1;
    }
    EXPECT_EQ(seen.size(), 8u * 500u);
    for (int t = 0; t < 8; ++t) {
      for (int i = 0; i < 500; ++i) EXPECT_EQ(seen.count(line(t, i)), 1u) << line(t, i);
    }
  }
}

}  // namespace

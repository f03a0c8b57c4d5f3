#include "toolkit/fatal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "toolkit/parallel.h"

#if defined(__SANITIZE_ADDRESS__)
#define TOOLKIT_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOOLKIT_UNDER_SANITIZER 1
#endif
#endif

namespace {

struct ChildResult {
  int status = -1;
  std::string err;
};

// Runs `body` in a child process with its address space limited to `limit` bytes and its
// standard error captured.
[[maybe_unused]] ChildResult run_limited(std::size_t limit, int (*body)(int, char**)) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], 2);
    close(pipe_fds[0]);
    rlimit rl{limit, limit};
    setrlimit(RLIMIT_AS, &rl);
    char name[] = "child";
    char* argv[] = {name, nullptr};
    _exit(toolkit::run_main(1, argv, body));
  }
  close(pipe_fds[1]);
  ChildResult result;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    result.err.append(buffer, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return result;
}

// Grows memory until the allocator refuses.
[[maybe_unused]] void exhaust_memory() {
  std::vector<std::unique_ptr<char[]>> blocks;
  for (;;) {
    blocks.emplace_back(new char[1 << 20]);
    blocks.back()[0] = 1;
  }
}

TEST(OutOfMemory, EndsWithOneMessageNamingTheActivityAndStatus1) {
#ifdef TOOLKIT_UNDER_SANITIZER
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
  struct Case {
    const char* name;
    int (*body)(int, char**);
    std::string err;
  } cases[] = {
      {"on the main thread",
       [](int, char**) {
         toolkit::Activity outer("loading", "samples.txt");
         toolkit::Activity reading("reading", "S1.fastq.gz");
         exhaust_memory();
         return 0;
       },
       "out of memory while reading S1.fastq.gz\n"},
      {"on a worker thread",
       [](int, char**) {
         toolkit::Activity outer("searching", "repeats");
         // Two blocks, one per thread: the caller holds its block until the other thread has
         // its own, so that the memory runs out on that thread, after it was started.
         static std::atomic<bool> worker_started{false};
         toolkit::parallel_for(2, 2, 1, [](std::size_t, std::size_t, std::size_t worker) {
           if (worker == 0) {
             while (!worker_started.load()) std::this_thread::yield();
             return;
           }
           worker_started = true;
           toolkit::Activity stacking("building", "stacks");
           exhaust_memory();
         });
         return 0;
       },
       "out of memory while building stacks\n"},
      {"with no activity",
       [](int, char**) {
         exhaust_memory();
         return 0;
       },
       "out of memory\n"},
  };
  for (const Case& c : cases) {
    ChildResult result = run_limited(std::size_t{512} << 20, c.body);
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_EQ(result.err, c.err) << c.name;
  }
#endif
}

// Under run_main an exception that leaves a thread's function ends the run like one that
// leaves main: one message and status 1, out of memory named as such, never an abort.
TEST(RunMainDeathTest, AnExceptionLeavingAThreadEndsTheRunWithItsMessage) {
  auto run = [](int (*body)(int, char**)) {
    char name[] = "prog";
    char* argv[] = {name, nullptr};
    std::exit(toolkit::run_main(1, argv, body));
  };
  EXPECT_EXIT(run([](int, char**) {
                std::thread([] { throw std::runtime_error("worker failed"); }).join();
                return 0;
              }),
              testing::ExitedWithCode(1), "^worker failed\n$");
  EXPECT_EXIT(run([](int, char**) {
                std::thread([] {
                  const toolkit::Activity reading("reading", "input.fq");
                  throw std::bad_alloc();
                }).join();
                return 0;
              }),
              testing::ExitedWithCode(1), "^out of memory while reading input.fq\n$");
}

// An early end that is no failure keeps what was written to standard output, which a pipe
// buffers, and ends with the status asked for.
TEST(FinishDeathTest, FlushesStandardOutputAndEndsWithTheStatus) {
  auto finish_after_output = [](int status) {
    dup2(2, 1);  // standard output to where the death test reads
    std::printf("the usage text\n");
    toolkit::finish(status);
  };
  EXPECT_EXIT(finish_after_output(0), testing::ExitedWithCode(0), "^the usage text\n$");
  EXPECT_EXIT(finish_after_output(3), testing::ExitedWithCode(3), "^the usage text\n$");
}

TEST(FatalHandler, ReplacesTheExitForHarnesses) {
  struct Failure {
    int status;
    std::string message;
  };
  toolkit::FatalHandler previous =
      toolkit::set_fatal_handler([](int status, std::string_view message) {
        throw Failure{status, std::string(message)};
      });
  try {
    toolkit::dief(3, "bad %s at %d\n", "token", 7);
    FAIL() << "returned";
  } catch (const Failure& f) {
    EXPECT_EQ(f.status, 3);
    EXPECT_EQ(f.message, "bad token at 7\n");
  }
  toolkit::set_fatal_handler(previous);
}

}  // namespace

// Sends standard output and standard error to /dev/null while in scope, so that the stages'
// progress lines do not drown a benchmark's report.
#pragma once

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

class SilencedOutput {
 public:
  SilencedOutput() : out_(dup(1)), err_(dup(2)) {
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    close(null);
  }
  ~SilencedOutput() {
    std::fflush(stdout);
    dup2(out_, 1);
    dup2(err_, 2);
    close(out_);
    close(err_);
  }
  SilencedOutput(const SilencedOutput&) = delete;
  SilencedOutput& operator=(const SilencedOutput&) = delete;

 private:
  int out_;
  int err_;
};

// Runs that do not finish: a full disk and a killed run leave the mark of a run in progress in
// the output folder, and a new run into that folder refuses to start until it is dealt with.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sortaplex_run.h"
#include "test_support.h"

namespace {

using namespace sortaplex_run;
using test_support::read_file;
using test_support::run;
using test_support::TempDir;
using test_support::write_file;

// A simulated run large enough that its output files outgrow the size limit below and that
// its reader has handed out pairs long before the end of R1.
const TempDir& simulated() {
  return simulated_run({"-n", "10000", "-l", "3", "-f", "2", "-r", "2", "--no-sample-fastq"});
}

Inputs simulated_inputs() { return ampsim_inputs(simulated().path()); }

std::string mark_of(const TempDir& out) { return out / ".sortaplex_run_in_progress"; }

std::string shell_words(const std::vector<std::string>& args) {
  std::string words;
  for (const std::string& arg : args) words += " '" + arg + "'";
  return words;
}

// The refusal of a run into a folder whose mark is still there: at once, before any input is
// read or anything is written, with what happened and what to do.
void expect_refusal(const TempDir& out) {
  const auto before = tree(out.path().string());
  auto again = run(arguments(simulated_inputs(), out.path().string()));
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.out, "");
  EXPECT_NE(again.err.find(mark_of(out)), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("did not finish"), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("delete " + mark_of(out) + ", and run again"), std::string::npos)
      << again.err;
  EXPECT_EQ(tree(out.path().string()), before);
}

// A file size limit of 64 kB (writes then fail with EFBIG: the program ignores the signal) stands
// in for a full disk: the run fails naming the file, and the mark stays.
TEST(SortaplexReruns, FullDiskFailsTheRunAndLeavesTheMark) {
  TempDir out;
  auto result = run(
      {"/bin/sh", "-c",
       "ulimit -f 128; exec" + shell_words(arguments(simulated_inputs(), out.path().string()))});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("Can not write output file " + out.path().string()), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
  EXPECT_TRUE(std::filesystem::exists(mark_of(out)));
  expect_refusal(out);
  // Once the folder is emptied, the run goes through and leaves no mark.
  std::filesystem::remove_all(out.path());
  std::filesystem::create_directory(out.path());
  auto fresh = run(arguments(simulated_inputs(), out.path().string()));
  EXPECT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_FALSE(std::filesystem::exists(mark_of(out)));
}

// R1 comes through a named pipe that is held open: the run has started writing (its mark is
// there) when it is killed.
TEST(SortaplexReruns, KilledRunIsRefusedOnRerun) {
  TempDir in;
  TempDir out;
  const std::string fifo = in / "R1.fastq";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Inputs inputs = simulated_inputs();
  const std::string r1 = read_file(inputs.r1);
  inputs.r1 = fifo;
  std::vector<std::string> args = arguments(inputs, out.path().string());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  {
    std::ofstream writer(fifo, std::ios::binary);
    writer << r1.substr(0, r1.size() * 9 / 10) << std::flush;
    for (int i = 0; i < 500 && !std::filesystem::exists(mark_of(out)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(mark_of(out)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
  }
  expect_refusal(out);
}

}  // namespace

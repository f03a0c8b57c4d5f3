// The crafted Sortaplex run under tests/data/sortaplex (written by its generate.py) and helpers
// to run it and compare whole output trees.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace sortaplex_run {

inline std::string data(const std::string& name) {
  return std::string(TEST_DATA_DIR) + "/sortaplex/" + name;
}

struct Inputs {
  std::string forward = data("run/forward_index.txt");
  std::string reverse = data("run/reverse_index.txt");
  std::string samples = data("run/samples.txt");
  std::string primers = data("run/primers.txt");
  std::string r1 = data("run/R1.fastq");
  std::string r2 = data("run/R2.fastq");
};

// The inputs of a run that ampsim wrote into `dir`.
inline Inputs ampsim_inputs(const std::filesystem::path& dir) {
  Inputs in;
  in.forward = (dir / "forward_index.txt").string();
  in.reverse = (dir / "reverse_index.txt").string();
  in.samples = (dir / "samples.txt").string();
  in.primers = (dir / "primers.txt").string();
  in.r1 = (dir / "R1.fastq").string();
  in.r2 = (dir / "R2.fastq").string();
  return in;
}

// The run ampsim writes with `options` (after "-o DIR"), made once per test program for each
// set of options and kept until it ends.
inline const test_support::TempDir& simulated_run(const std::vector<std::string>& options) {
  static std::map<std::vector<std::string>, std::unique_ptr<test_support::TempDir>> runs;
  std::unique_ptr<test_support::TempDir>& dir = runs[options];
  if (!dir) {
    dir = std::make_unique<test_support::TempDir>();
    std::vector<std::string> args{AMPSIM_BIN, "-o", dir->path().string()};
    args.insert(args.end(), options.begin(), options.end());
    const test_support::RunResult result = test_support::run(args);
    EXPECT_EQ(result.status, 0) << result.err;
  }
  return *dir;
}

inline std::vector<std::string> arguments(const Inputs& in, const std::string& out_dir) {
  return {SORTAPLEX_BIN, "-f", in.forward, "-r", in.reverse, "-c", in.samples, "-p",
          in.primers,    "-1", in.r1,      "-2", in.r2,      "-o", out_dir};
}

// Every file and directory under `root`, by relative path; directories map to "<dir>". The
// ".gitkeep" markers that keep the expected trees' empty directories in git are left out.
inline std::map<std::string, std::string> tree(const std::string& root) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().filename() == ".gitkeep") continue;
    std::string name = std::filesystem::relative(entry.path(), root).string();
    entries[name] = entry.is_directory() ? "<dir>" : test_support::read_file(entry.path());
  }
  return entries;
}

inline void expect_same_tree(const std::string& actual, const std::string& expected) {
  auto got = tree(actual);
  auto want = tree(expected);
  for (const auto& [name, content] : want) {
    auto found = got.find(name);
    if (found == got.end()) {
      ADD_FAILURE() << "missing " << name;
    } else {
      EXPECT_EQ(found->second, content) << "content of " << name;
    }
  }
  for (const auto& [name, content] : got)
    if (!want.count(name)) ADD_FAILURE() << "unexpected " << name;
}

// Standard output with the processor times replaced by "*".
inline std::string mask_times(const std::string& out) {
  static const std::regex time(R"((runtime of [^:]*: )[0-9.]+( seconds))");
  return std::regex_replace(out, time, "$1*$2");
}

inline std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The standard output of a complete run of the crafted inputs on `threads` threads.
inline std::string expected_stdout(int threads) {
  const int pairs = 12;
  const int slice = (pairs + threads - 1) / threads;
  std::string out =
      "read reads\n"
      "WARNING: read is not paired:\nleft: @M1:7:1:7\nright: @M1:7:1:7x\n"
      "runtime of READPEREADS: * seconds\n"
      "read sample\nread primer\nassign loci and sample\n";
  for (int t = 0; t < threads; ++t) {
    int size = std::clamp(pairs - t * slice, 0, slice);
    out += "thread " + std::to_string(t) + " has reads " + std::to_string(size) + "\n";
  }
  out +=
      "tot read after joined: 12\n"
      "runtime of ASSIGNLOCI & ASSIGNSAMPLES: * seconds\n"
      "print clean reads\nPrint Summary\nFree Primer\nFree reads\nFree index\nFree samples\n";
  return out;
}

// The exit status of a complete run of the crafted inputs: R1 holds a damaged record and a pair
// whose IDs differ, so three records have no mate, which fails the run once everything else
// is written.
constexpr int crafted_run_status = 1;

// The standard error of such a run, as sorted lines (the threads' messages interleave).
inline std::vector<std::string> expected_stderr(int threads) {
  std::string err =
      "warning: " + data("run/samples.txt") +
      ", line 4: sample \"S4\" has the index pair of the sample on line 2, which takes all its "
      "pairs\n"
      "filter 2 improperly formatted entry in left reads\n" +
      data("run/R1.fastq") + ": 1 damaged FASTQ records skipped\n" + data("run/R1.fastq") +
      ": 1 records without a mate in " + data("run/R2.fastq") + " skipped\n" +
      data("run/R2.fastq") + ": 2 records without a mate in " + data("run/R1.fastq") + " skipped\n";
  for (int t = 0; t < threads; ++t)
    err += "Creating thread " + std::to_string(t) + "\nthread " + std::to_string(t) + " finished\n";
  return sorted_lines(err);
}

}  // namespace sortaplex_run

// Sortaplex --index-errors end to end: on the crafted run the tree does not change, and on a
// simulated run the samples it assigns are checked against the simulator's truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sortaplex_run.h"
#include "test_support.h"
#include "tsv_rows.h"

namespace {

using namespace sortaplex_run;
using test_support::run;
using test_support::TempDir;

// The crafted run's indexes are intact or far off, so every setting gives the default tree;
// with two errors allowed, the two forward indexes 4 edits apart are named at the start.
TEST(SortaplexIndexErrors, CraftedRunGivesTheDefaultTreeAndOutput) {
  for (int errors : {0, 1, 2}) {
    SCOPED_TRACE(errors);
    TempDir out;
    auto args = arguments(Inputs{}, out.path().string());
    args.insert(args.end(), {"--index-errors", std::to_string(errors)});
    auto result = run(args);
    EXPECT_EQ(result.status, crafted_run_status) << result.err;
    expect_same_tree(out.path().string(), data("expected_plain"));
    EXPECT_EQ(mask_times(result.out), expected_stdout(1));
    std::vector<std::string> err = expected_stderr(1);
    if (errors == 2) {
      err.push_back(
          "warning: forward indexes \"F01\" and \"F03\" are 4 edits apart; --index-errors 2 "
          "tells indexes apart only at 5 or more");
      std::sort(err.begin(), err.end());
    }
    EXPECT_EQ(sorted_lines(result.err), err);
  }
}

struct Truth {
  std::string locus;
  std::string sample;
  bool on_target;
  bool within_one_edit;  // both indexes as simulated carry at most one edit
};

struct Figures {
  long on_target = 0;
  long right = 0;  // right sample and locus
  long wrong = 0;  // a sample, but not the right sample and locus
  long given = 0;  // on-target pairs given a sample
  long near = 0;   // on-target pairs with their right locus and at most one edit per index
  long near_right = 0;
  long near_wrong = 0;
  long near_given = 0;
};

Figures score(const std::map<std::string, Truth>& truth, const std::string& summary) {
  Figures f;
  for (const auto& row : tsv_rows(summary)) {
    if (row.size() != 5) continue;  // the line of totals
    const Truth& t = truth.at(row[0].substr(1));
    if (!t.on_target) continue;
    const bool has_sample = !row[3].empty();
    const bool right = row[3] == t.sample && row[4] == t.locus;
    ++f.on_target;
    f.right += right;
    f.wrong += has_sample && !right;
    f.given += has_sample;
    if (row[4] == t.locus && t.within_one_edit) {
      ++f.near;
      f.near_right += right;
      f.near_wrong += has_sample && !right;
      f.near_given += has_sample;
    }
  }
  return f;
}

// About 20,000 pairs with the simulator's index damage (3 % of indexes altered, some by two
// substitutions, which one allowed error cannot undo and which may fall within one edit of
// another index): every pair whose indexes carry at most one simulated edit reaches its sample
// but for sequencing errors on top, and the nearest-match rule beats the first-passing rule
// at -s 0.85 -g 1 on both counts.
TEST(SortaplexIndexErrors, SimulatedRunReachesTheRightSamples) {
  TempDir sim;
  const std::string dir = sim / "run";
  ASSERT_EQ(run({AMPSIM_BIN, "-o", dir, "-n", "20000", "-s", "11", "--no-sample-fastq"}).status, 0);
  std::map<std::string, Truth> truth;
  for (const auto& row : tsv_rows(dir + "/truth/pairs.tsv")) {
    if (row.size() < 8 || row[0] == "pair") continue;
    truth[row[0]] = {row[1], row[2], row[4] == "ssr",
                     std::stoi(row[6]) <= 1 && std::stoi(row[7]) <= 1};
  }
  auto demultiplex = [&](const std::vector<std::string>& options) {
    TempDir out;
    std::vector<std::string> args =
        sortaplex_run::arguments(sortaplex_run::ampsim_inputs(dir), out.path().string());
    args.insert(args.end(), {"-t", "2"});
    args.insert(args.end(), options.begin(), options.end());
    const auto result = run(args);
    EXPECT_EQ(result.status, 0) << result.err;
    return score(truth, out / "Assigned_Summary.txt");
  };
  const Figures nearest = demultiplex({"--index-errors", "1"});
  const Figures first_passing = demultiplex({"-s", "0.85", "-g", "1"});

  ASSERT_GT(nearest.near, 18000);
  EXPECT_GE(static_cast<double>(nearest.near_right) / static_cast<double>(nearest.near), 0.998);
  EXPECT_LE(static_cast<double>(nearest.near_wrong) / static_cast<double>(nearest.near_given),
            1e-4);
  EXPECT_GT(nearest.right, first_passing.right);
  EXPECT_LE(nearest.wrong, first_passing.wrong);
  EXPECT_LE(static_cast<double>(nearest.wrong) / static_cast<double>(nearest.given), 2e-4);
}

}  // namespace

// Sortaplex --primer-errors end to end: with 0 the crafted run's tree and messages are the
// default ones, and on a simulated run with primer errors the loci it assigns are checked
// against the simulator's truth.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sortaplex_run.h"
#include "test_support.h"
#include "tsv_rows.h"

namespace {

using namespace sortaplex_run;
using test_support::run;
using test_support::TempDir;

TEST(SortaplexPrimerErrors, ZeroGivesTheDefaultTreeAndOutput) {
  TempDir out;
  auto args = arguments(Inputs{}, out.path().string());
  args.insert(args.end(), {"--primer-errors", "0"});
  auto result = run(args);
  EXPECT_EQ(result.status, crafted_run_status) << result.err;
  expect_same_tree(out.path().string(), data("expected_plain"));
  EXPECT_EQ(mask_times(result.out), expected_stdout(1));
  EXPECT_EQ(sorted_lines(result.err), expected_stderr(1));
}

struct Truth {
  std::string locus;
  bool intact;         // on target, both indexes as designed
  bool primer_errors;  // a primer read carries simulated errors
};

struct Figures {
  long intact = 0;
  long right = 0;  // intact pairs given their locus
  long wrong = 0;  // intact pairs given another locus
  long with_errors = 0;
  long with_errors_right = 0;
};

Figures score(const std::map<std::string, Truth>& truth, const std::string& summary) {
  Figures f;
  for (const auto& row : tsv_rows(summary)) {
    if (row.size() != 5) continue;  // the line of totals
    const Truth& t = truth.at(row[0].substr(1));
    if (!t.intact) continue;
    const bool right = row[4] == t.locus;
    ++f.intact;
    f.right += right;
    f.wrong += !right && !row[4].empty();
    f.with_errors += t.primer_errors;
    f.with_errors_right += t.primer_errors && right;
  }
  return f;
}

// 20,000 pairs, a tenth with one or two errors in a primer read: --primer-errors 2 gives
// nearly every intact pair its locus, where the alignment rule loses many of those with an
// error, and neither gives a wrong locus.
TEST(SortaplexPrimerErrors, SimulatedRunWithPrimerErrorsReachesTheRightLoci) {
  TempDir sim;
  const std::string dir = sim / "run";
  ASSERT_EQ(run({AMPSIM_BIN, "-o", dir, "-n", "20000", "-s", "21", "--primer-damage", "0.1",
                 "--no-sample-fastq"})
                .status,
            0);
  std::map<std::string, Truth> truth;
  for (const auto& row : tsv_rows(dir + "/truth/pairs.tsv")) {
    if (row.size() < 10 || row[0] == "pair") continue;
    truth[row[0]] = {row[1], row[4] == "ssr" && row[6] == "0" && row[7] == "0",
                     row[8] != "0" || row[9] != "0"};
  }
  auto demultiplex = [&](const std::string& errors) {
    TempDir out;
    std::vector<std::string> args =
        sortaplex_run::arguments(sortaplex_run::ampsim_inputs(dir), out.path().string());
    args.insert(args.end(), {"-t", "2", "--index-errors", "1", "--primer-errors", errors});
    const auto result = run(args);
    EXPECT_EQ(result.status, 0) << result.err;
    return score(truth, out / "Assigned_Summary.txt");
  };
  const Figures nearest = demultiplex("2");
  const Figures aligned = demultiplex("0");

  ASSERT_GT(nearest.intact, 17000);
  ASSERT_GT(nearest.with_errors, 1500);
  EXPECT_GE(static_cast<double>(nearest.right) / static_cast<double>(nearest.intact), 0.999);
  EXPECT_GE(
      static_cast<double>(nearest.with_errors_right) / static_cast<double>(nearest.with_errors),
      0.99);
  EXPECT_LE(
      static_cast<double>(aligned.with_errors_right) / static_cast<double>(aligned.with_errors),
      0.95);
  EXPECT_EQ(nearest.wrong, 0);
  EXPECT_EQ(aligned.wrong, 0);
}

}  // namespace

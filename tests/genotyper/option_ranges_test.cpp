// Scores with which every read would be a repeat are refused, naming the option; a search that
// finds repeats but builds no stack says so.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using test_support::read_file;
using test_support::RunResult;
using test_support::TempDir;

const std::string data_dir = std::string(TEST_DATA_DIR) + "/tandora";

RunResult tandora(const std::string& list, const TempDir& out, std::vector<std::string> more) {
  std::vector<std::string> args = {TANDORA_BIN, "-f", list, "-o", out.path().string()};
  args.insert(args.end(), more.begin(), more.end());
  return test_support::run(args, data_dir);
}

TEST(ScoreRanges, PenaltiesMilderThanTwiceTheMatchScoreAreRefused) {
  const std::string m_rule =
      "the match score may be at most half the mismatch/gap penalty (-n %N), or every read scores "
      "as a repeat\n";
  const std::string n_rule =
      "the mismatch/gap score must be at most -2 times the match score (-m %M), or every read "
      "scores as a repeat\n";
  struct Case {
    std::vector<std::string> options;
    std::string message;  // empty: accepted
  };
  auto m_error = [&](const std::string& m, const std::string& n) {
    std::string rule = m_rule;
    rule.replace(rule.find("%N"), 2, n);
    return "invalid value \"" + m + "\" for option -m: " + rule;
  };
  auto n_error = [&](const std::string& n, const std::string& m) {
    std::string rule = n_rule;
    rule.replace(rule.find("%M"), 2, m);
    return "invalid value \"" + n + "\" for option -n: " + rule;
  };
  const std::vector<Case> cases = {
      {{"-m", "5"}, m_error("5", "-2")},  // a hit in every read, no stack
      {{"-m", "2"}, m_error("2", "-2")},
      {{"-m", "3", "-n", "-5"}, m_error("3", "-5")},
      {{"-n", "-1"}, n_error("-1", "1")},
      {{"-m", "0", "-n", "-1"}, n_error("-1", "1")},  // -m 0 takes its default first
      {{"-m", "2", "-n", "-4"}, ""},
      {{"-m", "5", "-n", "-10"}, ""},
      {{"-n", "-3"}, ""},
      {{"-n", "0"}, ""},  // out of range: the default
  };
  for (const Case& c : cases) {
    TempDir out;
    const RunResult r = tandora("samples.txt", out, c.options);
    const std::string label = testing::PrintToString(c.options);
    if (c.message.empty()) {
      EXPECT_EQ(r.status, 0) << label << r.err;
      EXPECT_FALSE(read_file(out / "Depth.txt").empty()) << label;
    } else {
      EXPECT_EQ(r.status, 1) << label;
      EXPECT_EQ(r.err, c.message) << label;
      EXPECT_EQ(r.out, "") << label;
      EXPECT_TRUE(read_file(out / "seqStat.txt").empty()) << label;
    }
  }
}

TEST(NoStack, RepeatsWithoutFlanksAreReported) {
  struct Case {
    std::string list;
    std::vector<std::string> options;
    std::string last_message;
  };
  const std::vector<Case> cases = {
      // Hits whose flanks are too short: no stack, said; the tables have their headers only.
      {"scores_samples.txt",
       {"-m", "2", "-n", "-4"},
       "No stack: none of the 2 SSR hits has flanks of at least 15 bases on both sides\n"},
      {"scores_samples.txt",
       {"-m", "2", "-n", "-4", "--model"},
       "No stack: none of the 2 SSR hits has flanks of at least 15 bases on both sides\n"},
      // No repeat at all: the message it always had.
      {"nossr_samples.txt", {}, "No SSR\n"},
  };
  for (const Case& c : cases) {
    TempDir out;
    const RunResult r = tandora(c.list, out, c.options);
    const std::string label = c.list + testing::PrintToString(c.options);
    EXPECT_EQ(r.status, 0) << label << r.err;
    EXPECT_TRUE(r.err.ends_with(c.last_message)) << label << r.err;
    const std::string depth = read_file(out / "Depth.txt");
    EXPECT_TRUE(depth.starts_with("stack_id\tmotif\tRepeats\ttotal_counts\t")) << label;
    EXPECT_EQ(std::count(depth.begin(), depth.end(), '\n'), 1) << label << depth;
  }
}

}  // namespace

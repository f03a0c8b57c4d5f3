// Tandora's command line: the values each setting takes, and the documented defaults that a
// number outside its range falls back to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <getopt.h>

#include "genotyper/options.h"

namespace {

using genotyper::Settings;

// The two required options come first, so each test names only the options it is about. The
// pointers in argv point into the strings of words, so words must be complete before the first one
// is taken: a later insert could reallocate the vector and leave them dangling.
Settings parse(std::vector<std::string> options) {
  std::vector<std::string> words = {"Tandora", "-f", "list.txt", "-o", "out"};
  words.insert(words.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  // As for main, argv[argc] is null; the count passed on leaves it out.
  argv.push_back(nullptr);
  optind = 0;  // getopt starts afresh for every command line
  return genotyper::parse_options(static_cast<int>(words.size()), argv.data());
}

TEST(ParseOptions, DefaultsWithoutOptions) {
  const Settings s = parse({});
  EXPECT_EQ(s.list_path, "list.txt");
  EXPECT_EQ(s.out_dir, "out");
  EXPECT_EQ(s.depth_threshold, 50);
  EXPECT_EQ(s.threads, 1);
  EXPECT_EQ(s.max_gap, 2);
  EXPECT_FLOAT_EQ(s.min_similarity, 0.85f);
  EXPECT_EQ(s.exact_match_points, 1);
  EXPECT_EQ(s.error_match_points, -2);
  EXPECT_FALSE(s.model);
  EXPECT_FALSE(s.help);
}

TEST(ParseOptions, OutOfRangeNumbersTakeTheirDefaults) {
  struct Case {
    std::vector<std::string> options;
    int depth = 50, threads = 1, gap = 2, match = 1, error = -2;
    float similarity = 0.85f;
  };
  const std::vector<Case> cases = {
      {{"-d", "0"}, 0},
      {{"-d", "-1"}, 50},
      {{"-d", "  +7"}, 7},  // strtol's leading blanks and sign
      {{"-t", "0"}, 50, 1},
      {{"-t", "-3"}, 50, 1},
      {{"-t", "4"}, 50, 4},
      {{"-g", "0"}, 50, 1, 2},
      {{"-g", "1"}, 50, 1, 1},
      {{"-g", "10"}, 50, 1, 10},
      {{"-g", "11"}, 50, 1, 2},
      {{"-m", "0"}, 50, 1, 2, 1},
      {{"-m", "5", "-n", "-10"}, 50, 1, 2, 5, -10},
      {{"-n", "0"}, 50, 1, 2, 1, -2},
      {{"-n", "-3"}, 50, 1, 2, 1, -3},
      {{"-s", "0"}, 50, 1, 2, 1, -2, 0.0f},
      {{"-s", "1"}, 50, 1, 2, 1, -2, 1.0f},
      {{"-s", "0.5"}, 50, 1, 2, 1, -2, 0.5f},
      {{"-s", "-0.1"}, 50, 1, 2, 1, -2, 0.85f},
      {{"-s", "1.01"}, 50, 1, 2, 1, -2, 0.85f},
      {{"-s", "nan"}, 50, 1, 2, 1, -2, 0.85f},
      // Each setting falls back on its own.
      {{"-d", "-5", "-t", "3", "-g", "99", "-s", "0.7"}, 50, 3, 2, 1, -2, 0.7f},
  };
  for (const Case& c : cases) {
    const Settings s = parse(c.options);
    const std::string label = testing::PrintToString(c.options);
    EXPECT_EQ(s.depth_threshold, c.depth) << label;
    EXPECT_EQ(s.threads, c.threads) << label;
    EXPECT_EQ(s.max_gap, c.gap) << label;
    EXPECT_EQ(s.exact_match_points, c.match) << label;
    EXPECT_EQ(s.error_match_points, c.error) << label;
    EXPECT_FLOAT_EQ(s.min_similarity, c.similarity) << label;
  }
}

// -s as strtod reads it, narrowed to float: a number outside [0, 1] (NaN and infinities
// included) takes the default, text that is not a number or that overflows a double is refused.
TEST(ParseOptions, SimilarityValues) {
  struct Case {
    std::string text;
    float similarity;     // when accepted
    std::string refused;  // the rule in the message, empty: accepted
  };
  const std::vector<Case> cases = {
      {"nan", 0.85f, ""},
      {"-NAN", 0.85f, ""},
      {"nan(123)", 0.85f, ""},
      {"inf", 0.85f, ""},
      {"-infinity", 0.85f, ""},
      {"1e39", 0.85f, ""},   // a double, infinite as a float
      {"1e-999", 0.0f, ""},  // strtod's underflow
      {"4.9e-324", 0.0f, ""},
      {"1.00000001", 1.0f, ""},  // rounds to 1 as a float
      {"1.0000001", 0.85f, ""},
      {"-0", 0.0f, ""},
      {"0x1p-1", 0.5f, ""},
      {" \t+0.7", 0.7f, ""},
      {"1e999", 0, "too large"},
      {"-1e999", 0, "too large"},
      {"1e999x", 0, "not a number"},
      {"0.5 ", 0, "not a number"},
      {"0.5abc", 0, "not a number"},
      {"0x", 0, "not a number"},
      {"1e", 0, "not a number"},
      {"", 0, "not a number"},
      {" ", 0, "not a number"},
  };
  for (const Case& c : cases) {
    if (c.refused.empty()) {
      EXPECT_FLOAT_EQ(parse({"-s", c.text}).min_similarity, c.similarity) << c.text;
    } else {
      EXPECT_EXIT(parse({"-s", c.text}), testing::ExitedWithCode(1),
                  "^invalid value \"" + c.text + "\" for option -s: " + c.refused + "\n$")
          << c.text;
    }
  }
  // The first bad value is the one reported; the last good one is the one kept.
  EXPECT_FLOAT_EQ(parse({"-s", "nan", "-s", "0.5"}).min_similarity, 0.5f);
  EXPECT_FLOAT_EQ(parse({"-s", "0.5", "-s", "2"}).min_similarity, 0.85f);
  EXPECT_EXIT(parse({"-s", "1e999", "-s", "x"}), testing::ExitedWithCode(1),
              "^invalid value \"1e999\" for option -s: too large\n$");
  EXPECT_TRUE(parse({"-s", "x", "-h"}).help);
}

TEST(ParseOptions, ModelAndItsQuality) {
  const Settings s = parse({"--model", "--min-quality=30.5"});
  EXPECT_TRUE(s.model);
  EXPECT_DOUBLE_EQ(s.min_quality, 30.5);
  // The parser exits the process, so EXPECT_EXIT runs it in a child and matches the child's
  // stderr.
  EXPECT_EXIT(parse({"--min-quality", "30"}), testing::ExitedWithCode(1),
              "^--min-quality applies only with --model\n$");
  // With --model present, the range is what fails.
  EXPECT_EXIT(parse({"--model", "--min-quality", "100"}), testing::ExitedWithCode(1),
              "^invalid value \"100\" for option --min-quality: not a number from 0 to 99\n$");
}

}  // namespace

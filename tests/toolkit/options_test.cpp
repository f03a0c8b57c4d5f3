/*
 * Runs command lines through toolkit::OptionParser and compares what reached the bound variables,
 * the operands returned and the messages given to the hooks. The helper parse binds one set of
 * options to an Outcome and replaces the handlers, so that bad input is recorded instead of ending
 * the run. Tests that need other hooks or the default handlers build a parser of their own. The
 * last test calls toolkit::convert directly and then checks that a typed option with the same rule
 * gives the same message.
 */
#include "toolkit/options.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// A command line as getopt wants it: argv[0] and writable strings.
class Argv {
 public:
  // The name goes in before any pointer is taken, because the insertion moves the strings and may
  // reallocate them. From then on args_ must stay as it is, since pointers_ points into its
  // strings.
  explicit Argv(std::vector<std::string> args) : args_(std::move(args)) {
    args_.insert(args_.begin(), "prog");
    for (std::string& a : args_) pointers_.push_back(a.data());
    // The C convention wants argv[argc] to be null; argc() counts args_, so this extra entry is
    // not included.
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(args_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> args_;
  std::vector<char*> pointers_;
};

// The initial values matter: an option that is not given, or whose value is refused, leaves its
// variable as it was, and the tests compare with these numbers.
struct Settings {
  int depth = 50;
  int threads = 1;
  long long pairs = 10;
  float similarity = 0.85f;
  double share = 0.02;
  bool uniform = false;
  bool help = false;
  bool model = false;
  std::string out;
};

struct Outcome {
  Settings settings;
  std::vector<std::string> rest;
  std::string error;  // the bad-value message, if any
  int unknown = 0;    // unknown options or missing values met
};

// A parser with the kinds of rules the programs have: strict whole numbers with a range, a
// value outside the range that falls back to the default, atoi-like reading, a float narrowed
// from double, flags, long-only options.
Outcome parse(std::vector<std::string> args) {
  // The parser writes into o.settings and the hooks capture o by reference, so o has to exist
  // before the options are declared and outlive the call to p.parse.
  Outcome o;
  toolkit::OptionParser p("prog");
  // A whole number below 0 quietly becomes 50, but text that is no number, or a number beyond int,
  // is still an error: -5 gives 50, while 99999999999 gives a message.
  p.integer('d', "", o.settings.depth,
            {.min = 0, .outside = toolkit::IntegerRule::Outside::Fallback, .fallback = 50});
  p.integer('t', "threads", o.settings.threads, {.min = 1, .max = 256});
  // Reads the number at the front and ignores the rest, without an error: " 12abc" gives 12 and
  // "abc" gives 0.
  p.integer('n', "", o.settings.pairs, {.text = toolkit::IntegerRule::Text::LeadingNumber});
  p.real('s', "", o.settings.similarity,
         {.min = 0, .max = 1, .outside = toolkit::RealRule::Outside::Fallback, .fallback = 0.85});
  // No fallback here, so a value outside the range is reported: 0.6 gives a message, where 1.5 for
  // -s turns into 0.85.
  p.real(0, "offtarget", o.settings.share, {.min = 0, .max = 0.5});
  p.flag('D', "", o.settings.uniform);
  p.flag(0, "model", o.settings.model);
  p.help('h', "help", o.settings.help);
  p.text('o', "out", o.settings.out);
  p.on_unknown([&] { ++o.unknown; });
  // This handler returns, so p.parse comes back and the Outcome can be examined even after a bad
  // value.
  p.on_error([&](const std::string& message) { o.error = message; });
  Argv argv(std::move(args));
  o.rest = p.parse(argv.argc(), argv.argv());
  return o;
}

// Covers a value in the next word, joined to the letter, or after an equals sign, and letters run
// together: "-Dd7" sets the flag D and then reads 7 for d. Operands may stand between options, and
// after "--" even "-t" is an operand, so threads stays 1 in that row.
TEST(OptionParser, ReadsValuesInEveryForm) {
  struct Case {
    std::vector<std::string> args;
    int depth, threads;
    long long pairs;
    std::string out;
    bool uniform, model;
    std::vector<std::string> rest;
  } cases[] = {
      {{"-d", "30", "-t", "4"}, 30, 4, 10, "", false, false, {}},
      {{"-d30", "-t4", "-oout"}, 30, 4, 10, "out", false, false, {}},
      {{"--threads", "8", "--out=dir", "--model"}, 50, 8, 10, "dir", false, true, {}},
      {{"--threads=2", "-Dd7"}, 7, 2, 10, "", true, false, {}},
      {{"-d", "1", "-d", "2"}, 2, 1, 10, "", false, false, {}},  // the last one wins
      {{"a", "-d", "3", "b", "--", "-t", "5"}, 3, 1, 10, "", false, false, {"a", "b", "-t", "5"}},
      {{"-n", " 12abc"}, 50, 1, 12, "", false, false, {}},  // read as atoi would
      {{"-n", "abc"}, 50, 1, 0, "", false, false, {}},
      {{"-n", "-7"}, 50, 1, -7, "", false, false, {}},
  };
  for (const Case& c : cases) {
    Outcome o = parse(c.args);
    std::string line = testing::PrintToString(c.args);
    EXPECT_EQ(o.settings.depth, c.depth) << line;
    EXPECT_EQ(o.settings.threads, c.threads) << line;
    EXPECT_EQ(o.settings.pairs, c.pairs) << line;
    EXPECT_EQ(o.settings.out, c.out) << line;
    EXPECT_EQ(o.settings.uniform, c.uniform) << line;
    EXPECT_EQ(o.settings.model, c.model) << line;
    EXPECT_EQ(o.rest, c.rest) << line;
    // A good line must also leave both hooks silent; comparing the values alone would miss a
    // message about a value that happened to be stored.
    EXPECT_EQ(o.error, "") << line;
    EXPECT_EQ(o.unknown, 0) << line;
  }
}

// Strict text allows no leading blank, vertical tab or carriage return, and no trailing letters.
// The message names the long option if there is one, even when the short one was typed. Of two bad
// values the first is reported, and a help option suppresses the report, which therefore has to
// wait until the whole line is read.
TEST(OptionParser, ChecksTypesAndRanges) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
    // Rows that leave out the last two members expect the defaults of Settings, which shows that a
    // refused value did not reach its variable.
    int depth = 50;
    float similarity = 0.85f;
  } cases[] = {
      {{"-t", "0"}, "prog: --threads must be a whole number from 1 to 256, not \"0\"\n"},
      {{"-t", "4x"}, "prog: --threads must be a whole number from 1 to 256, not \"4x\"\n"},
      {{"-t", " 4"}, "prog: --threads must be a whole number from 1 to 256, not \" 4\"\n"},
      {{"-t", "\v4"}, "prog: --threads must be a whole number from 1 to 256, not \"\v4\"\n"},
      {{"--offtarget", "\r0.1"},
       "prog: --offtarget must be a number from 0 to 0.5, not \"\r0.1\"\n"},
      {{"--offtarget", "1e-400"},  // too small for a double
       "prog: --offtarget must be a number from 0 to 0.5, not \"1e-400\"\n"},
      {{"-t", ""}, "prog: --threads must be a whole number from 1 to 256, not \"\"\n"},
      {{"-d", "abc"}, "prog: -d must be a whole number, not \"abc\"\n"},
      {{"-d", "99999999999"},  // beyond int
       "prog: -d must be a whole number from -2147483648 to 2147483647, not \"99999999999\"\n"},
      {{"-d", "99999999999999999999"},
       "prog: -d must be a whole number from -2147483648 to 2147483647, not "
       "\"99999999999999999999\"\n"},
      {{"-d", "-5"}, "", 50},
      {{"-d", "0"}, "", 0},
      {{"-d", "2147483647"}, "", 2147483647},
      {{"-s", "1.5"}, "", 50, 0.85f},
      {{"-s", "0.9"}, "", 50, 0.9f},
      {{"-s", "1e-50"}, "", 50, 0.0f},  // narrowed to single precision
      {{"-s", "nan"}, "prog: -s must be a number, not \"nan\"\n"},
      {{"--offtarget", "0.6"}, "prog: --offtarget must be a number from 0 to 0.5, not \"0.6\"\n"},
      {{"--offtarget", "1e999"},
       "prog: --offtarget must be a number from 0 to 0.5, not \"1e999\"\n"},
      {{"-t", "0", "-t", "x"}, "prog: --threads must be a whole number from 1 to 256, not \"0\"\n"},
      {{"-t", "0", "-h"}, ""},  // help asked: bad values are not reported
  };
  for (const Case& c : cases) {
    Outcome o = parse(c.args);
    std::string line = testing::PrintToString(c.args);
    EXPECT_EQ(o.error, c.error) << line;
    EXPECT_EQ(o.settings.depth, c.depth) << line;
    // Compared exactly: the value is read as a double and narrowed, so 0.9 must come out as 0.9f
    // and 1e-50 as zero.
    EXPECT_EQ(o.settings.similarity, c.similarity) << line;
  }
}

// An unknown option does not stop the parse: in the first two rows "-d 3" is still read after it.
// The row with "-?" matters because getopt also returns '?' as its error code, and a typed
// question mark must still count as one unknown option.
TEST(OptionParser, UnknownOptionsAndMissingValuesGoToTheHookAfterGetoptsDiagnostic) {
  struct Case {
    std::vector<std::string> args;
    int unknown;
    std::string diagnostic;
    int depth;
  } cases[] = {
      {{"-x", "-d", "3"}, 1, "prog: invalid option -- 'x'\n", 3},
      {{"--bogus", "-d", "3"}, 1, "prog: unrecognized option '--bogus'\n", 3},
      {{"-d"}, 1, "prog: option requires an argument -- 'd'\n", 50},
      {{"--threads"}, 1, "prog: option '--threads' requires an argument\n", 50},
      {{"-?", "-y"}, 2, "prog: invalid option -- '?'\nprog: invalid option -- 'y'\n", 50},
  };
  for (const Case& c : cases) {
    // Capture has to end before the next row begins, as googletest allows one capture of stderr at
    // a time. The expected texts are the C library's own, with argv[0] in front.
    testing::internal::CaptureStderr();
    Outcome o = parse(c.args);
    std::string err = testing::internal::GetCapturedStderr();
    std::string line = testing::PrintToString(c.args);
    EXPECT_EQ(o.unknown, c.unknown) << line;
    EXPECT_EQ(err, c.diagnostic) << line;
    EXPECT_EQ(o.settings.depth, c.depth) << line;
  }
}

// With a misuse hook getopt prints nothing; the hook learns the kind, the option and the argument.
TEST(OptionParser, HandsMisuseToTheHookWithoutGetoptsDiagnostic) {
  using Kind = toolkit::OptionParser::Misuse::Kind;
  // The argument is the whole word as typed, "--bogus=1" with its value. For a known option both
  // names are filled in, whichever was typed: "--threads" also gives 't'. A name that does not
  // exist is 0 or empty.
  struct Case {
    std::vector<std::string> args;
    Kind kind;
    char short_name;
    std::string long_name, argument;
  } cases[] = {
      {{"-x"}, Kind::UnknownOption, 'x', "", "-x"},
      {{"--bogus=1"}, Kind::UnknownOption, 0, "", "--bogus=1"},
      {{"-d"}, Kind::MissingValue, 'd', "", "-d"},
      {{"--threads"}, Kind::MissingValue, 't', "threads", "--threads"},
      {{"--model=yes"}, Kind::UnwantedValue, 0, "model", "--model=yes"},
      {{"--m"}, Kind::UnknownOption, 0, "", "--m"},  // ambiguous: --model or --min
  };
  for (const Case& c : cases) {
    std::vector<toolkit::OptionParser::Misuse> met;
    // The values are not examined; the variables are there for the options to bind to. "min" is
    // declared so that "--m" fits two long names and can not be completed.
    int depth = 0, threads = 0, min = 0;
    bool model = false;
    toolkit::OptionParser p("prog");
    p.integer('d', "", depth);
    p.integer('t', "threads", threads);
    p.integer(0, "min", min);
    p.flag(0, "model", model);
    p.on_misuse([&](const toolkit::OptionParser::Misuse& m) { met.push_back(m); });
    Argv argv(c.args);
    testing::internal::CaptureStderr();
    p.parse(argv.argc(), argv.argv());
    std::string line = testing::PrintToString(c.args);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << line;
    // An ASSERT, not an EXPECT, because the lines below read met[0], which does not exist if the
    // hook was not called.
    ASSERT_EQ(met.size(), 1u) << line;
    EXPECT_EQ(met[0].kind, c.kind) << line;
    EXPECT_EQ(met[0].short_name, c.short_name) << line;
    EXPECT_EQ(met[0].long_name, c.long_name) << line;
    EXPECT_EQ(met[0].argument, c.argument) << line;
  }
}

// Reported at once, the first bad value ends parsing: later options are not read, and a later
// help option does not excuse it.
TEST(OptionParser, ReportsAtOnceWhenAsked) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
    int depth;
    bool help;
  } cases[] = {
      {{"-d", "x", "-d", "3"},
       "prog: -d must be a whole number from 0 to 9, not \"x\"\n",
       50,
       false},
      {{"-d", "x", "-h"}, "prog: -d must be a whole number from 0 to 9, not \"x\"\n", 50, false},
      {{"-h", "-d", "x"}, "prog: -d must be a whole number from 0 to 9, not \"x\"\n", 50, true},
      {{"-d", "3", "-h"}, "", 3, true},
  };
  for (const Case& c : cases) {
    // 50 lies outside the range 0 to 9 declared below, so finding it afterwards proves that no
    // value was stored.
    int depth = 50;
    bool help = false;
    std::string error;
    toolkit::OptionParser p("prog");
    p.integer('d', "", depth, {.min = 0, .max = 9});
    p.help('h', "", help);
    // Without this call the report would wait for the end of the line, and the row "-d x -h" would
    // give no message at all. With it, "-h -d x" sets help and still reports the value.
    p.report_at_once();
    // Ends parsing as the default handler would, without ending the test.
    p.on_error([&](const std::string& message) {
      // Kept before the throw, since the catch below drops the exception; the throw is what keeps
      // p.parse from reading further options.
      error = message;
      throw std::runtime_error(message);
    });
    Argv argv(c.args);
    try {
      p.parse(argv.argc(), argv.argv());
    } catch (const std::runtime_error&) {
    }
    std::string line = testing::PrintToString(c.args);
    EXPECT_EQ(error, c.error) << line;
    EXPECT_EQ(depth, c.depth) << line;
    EXPECT_EQ(help, c.help) << line;
  }
}

// No hook is set here, so the parser's own handlers run: an unknown option and a bad value both
// end the process with status 1. Each run happens in a child process, whose stderr is matched
// against the pattern.
TEST(OptionParserDeathTest, DefaultsEndTheRunWithStatus1) {
  auto run = [](std::vector<std::string> args) {
    int depth = 0;
    toolkit::OptionParser p("prog");
    p.integer('d', "depth", depth, {.min = 0, .max = 10});
    Argv argv(std::move(args));
    p.parse(argv.argc(), argv.argv());
    // Reached only when parse returns, so status 0 means the line was accepted. A death test also
    // fails if its statement simply returns.
    std::exit(0);
  };
  EXPECT_EXIT(run({"-q"}), testing::ExitedWithCode(1), "invalid option -- 'q'");
  EXPECT_EXIT(run({"-d", "11"}), testing::ExitedWithCode(1),
              "prog: --depth must be a whole number from 0 to 10, not \"11\"");
  // The upper bound belongs to the range: 10 is accepted and 11 is not.
  EXPECT_EXIT(run({"-d", "10"}), testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// A value kept as text and converted later goes through the typed options' conversion: the same
// values, the same fallbacks, and with `must` the "invalid value" message.
TEST(OptionConversion, TextConvertedLaterAsTheTypedOptionsConvertIt) {
  using Rule = toolkit::IntegerRule;
  // AfterBlanks accepts " 4", which the strict reading refuses, as the " 7" row with the other
  // rule shows. The text in must replaces the description of the range, and with it the message
  // takes the "invalid value" form.
  const Rule threads{.min = 1, .text = Rule::Text::AfterBlanks, .must = "at least 1"};
  const Rule depth{.min = 0, .outside = Rule::Outside::Fallback, .fallback = 50};
  const struct {
    const char* text;
    const Rule& rule;
    // In rows with a message this number is not compared.
    int expected;       // the value stored, when good
    const char* error;  // else the message
  } cases[] = {
      {"4", threads, 4, ""},
      {" 4", threads, 4, ""},
      {"+4", threads, 4, ""},
      {"0", threads, 0, "invalid value \"0\" for option -t: at least 1\n"},
      {"4x", threads, 0, "invalid value \"4x\" for option -t: at least 1\n"},
      {"", threads, 0, "invalid value \"\" for option -t: at least 1\n"},
      {"99999999999", threads, 0, "invalid value \"99999999999\" for option -t: at least 1\n"},
      {"-3", depth, 50, ""},
      {"7", depth, 7, ""},
      {" 7", depth, 0, "prog: -t must be a whole number, not \" 7\"\n"},
  };
  for (const auto& c : cases) {
    int value = 0;
    // An empty string means success; otherwise the result is the complete message, with its
    // newline, for the caller to print.
    const std::string error = toolkit::convert(c.text, c.rule, "prog", "-t", value);
    EXPECT_EQ(error, c.error) << c.text;
    if (error.empty()) {
      EXPECT_EQ(value, c.expected) << c.text;
    }
  }

  using Real = toolkit::RealRule;
  // This reading lets 1e-400 through, although it is too small for a double; the strict reading
  // refuses it for --offtarget. Trailing blanks are still refused.
  const Real similarity{.min = 0, .max = 1, .text = Real::Text::AfterBlanks, .must = "0 to 1"};
  for (const auto& [text, good] : std::vector<std::pair<std::string, bool>>{{"0.5", true},
                                                                            {" 0.5", true},
                                                                            {"1e-400", true},
                                                                            {"1", true},
                                                                            {"1.5", false},
                                                                            {"nan", false},
                                                                            {"inf", false},
                                                                            {"1e400", false},
                                                                            {"0.5 ", false}}) {
    // Lies outside the range 0 to 1, so it can not be mistaken for a converted value.
    float value = -1;
    const std::string error = toolkit::convert(text, similarity, "prog", "-s", value);
    EXPECT_EQ(error.empty(), good) << text << ": " << error;
    if (!good) {
      EXPECT_EQ(error, "invalid value \"" + text + "\" for option -s: 0 to 1\n");
    }
  }
  // NaN as a value outside the range, and an overflow told from text that is not a number.
  const Real fallback{.min = 0,
                      .max = 1,
                      .text = Real::Text::AfterBlanks,
                      .outside = Real::Outside::Fallback,
                      .fallback = 0.85,
                      .nan = Real::NotANumber::Outside,
                      .must = "not a number",
                      .too_large = "too large"};
  // Three stages are told apart. 1e39 fits a double but is infinite as a float, so it counts as
  // outside the range and falls back; 1e999 is too large even for a double and gets the too_large
  // text; 1e999x is not a number at all, so the must text comes before the overflow.
  const struct {
    std::string text;
    float value;
    std::string error;
  } reals[] = {
      {"nan", 0.85f, ""},
      {"-inf", 0.85f, ""},
      {"1.5", 0.85f, ""},
      {"1e39", 0.85f, ""},  // infinite once narrowed
      {" 0.25", 0.25f, ""},
      {"1e999", 0, "invalid value \"1e999\" for option -s: too large\n"},
      {"1e999x", 0, "invalid value \"1e999x\" for option -s: not a number\n"},
      {"nanx", 0, "invalid value \"nanx\" for option -s: not a number\n"},
  };
  for (const auto& c : reals) {
    float value = -1;
    const std::string error = toolkit::convert(c.text, fallback, "prog", "-s", value);
    EXPECT_EQ(error, c.error) << c.text;
    // On an error the variable must still hold the -1 set above; the value column counts only in
    // rows without a message.
    EXPECT_FLOAT_EQ(value, error.empty() ? c.value : -1.0f) << c.text;
  }
  // Without a word of its own an overflow has the rule's, and NaN refused by the range too.
  const Real in_range{.min = 0, .max = 1, .nan = Real::NotANumber::Outside, .must = "0 to 1"};
  for (const std::string text : {"1e999", "nan"}) {
    float value = -1;
    EXPECT_EQ(toolkit::convert(text, in_range, "prog", "-s", value),
              "invalid value \"" + text + "\" for option -s: 0 to 1\n");
  }
  // A typed option with the rule gives the same message.
  toolkit::OptionParser p("prog");
  int t = 1;
  // The same rule object that the conversions above used, so a difference in the message could
  // come only from the parser's way of calling the conversion.
  p.integer('t', "", t, threads);
  std::string reported;
  p.on_error([&](const std::string& message) { reported = message; });
  Argv argv({"-t", "4x"});
  p.parse(argv.argc(), argv.argv());
  EXPECT_EQ(reported, "invalid value \"4x\" for option -t: at least 1\n");
}

}  // namespace

// Sortaplex's command line: help, option parsing, the input and output checks and the option
// ranges, each with its messages and exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sortaplex_run.h"
#include "test_support.h"

namespace {

using namespace sortaplex_run;
using test_support::run;
using test_support::TempDir;
using test_support::write_file;

// Compared byte for byte with what the program prints, so a change to its help text must be made
// here too, down to the space before the first line break. The help tests expect it alone on
// standard output, the missing input tests expect it after an error line, and the missing output
// directory tests expect it alone while the reason goes to standard error.
const std::string usage =
    "Sortaplex -f <forward index file> -r <reverse index file> -c <sample barcode config file> "
    "-p <PCR primer sequences file> -1 <left reads fastq file> -2 <right reads fastq file> "
    "-o <output dir> -s <minimum similarity of alignment, default is 0.95> -g <maximum gap in "
    "alignment, default is 1> [ -t <threads> -D ] -h \n"
    "-D option means output reads with uniform direction i.e. FR\n"
    "--index-errors <0, 1 or 2> option means assign each index by nearest match within that "
    "many edits\n"
    "--primer-errors <0, 1 or 2> option means assign each locus by nearest primer match within "
    "that many edits\n"
    "--sample <name> option means R1 (and R2 if given) hold the reads of one sample, without "
    "indexes: -f, -r and -c are left out and -2 may be (single-end)\n"
    "--stats <file> option means write the run statistics as JSON to that file\n"
    "--gzip-output option means write the FASTQ files gzip-compressed (.fastq.gz)\n"
    "--version prints the version\n";

bool is_empty_dir(const TempDir& dir) { return std::filesystem::is_empty(dir.path()); }

// Replaces the value of `option` in `args`, or removes the option when `value` is null.
std::vector<std::string> with(std::vector<std::string> args, const std::string& option,
                              const char* value) {
  // The search starts at 1 to pass over the program path and ends one short of the last argument,
  // so that the value at i + 1 exists. It stops at the first match: a second occurrence of the
  // option keeps its value.
  for (std::size_t i = 1; i + 1 < args.size(); ++i) {
    if (args[i] != option) continue;
    if (value)
      args[i + 1] = value;
    else
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    return args;
  }
  // An option not found in the list is added at the end with its value. Removal therefore works
  // just for options that are already present: a null value must not get this far, because a
  // string is built from it here.
  args.push_back(option);
  args.push_back(value);
  return args;
}

// Help is reached in four ways: no arguments at all, "?", "-h", and "-h" behind a complete command
// line. The last shows that help wins over a run that could otherwise start, which is why the
// output directory must still be empty.
TEST(SortaplexCli, HelpPrintsTheUsageAndSucceeds) {
  TempDir out;
  std::vector<std::string> full = arguments(Inputs{}, out.path().string());
  full.push_back("-h");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {SORTAPLEX_BIN}, {SORTAPLEX_BIN, "?"}, {SORTAPLEX_BIN, "-h"}, full}) {
    auto result = run(args);
    EXPECT_EQ(result.status, 0) << args.size();
    EXPECT_EQ(result.out, usage);
    EXPECT_EQ(result.err, "");
  }
  EXPECT_TRUE(is_empty_dir(out));
}

// In the case "-h -x" help is asked for first and still not printed, so the options have to be
// parsed to the end before help is acted on. "-f" stands last without its value. The wording of
// the message is left open; it just has to go to standard error, with nothing on standard output.
TEST(SortaplexCli, UnknownOptionOrMissingArgumentStopsAtOnce) {
  TempDir out;
  auto full = arguments(Inputs{}, out.path().string());
  std::vector<std::vector<std::string>> cases = {
      {SORTAPLEX_BIN, "-x"}, {SORTAPLEX_BIN, "-h", "-x"}, {SORTAPLEX_BIN, "-f"}};
  full.push_back("-q");
  cases.push_back(full);
  for (const auto& args : cases) {
    auto result = run(args);
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err, "");
  }
  EXPECT_TRUE(is_empty_dir(out));
}

TEST(SortaplexCli, StrayArgumentsAndOneFileAsBothMatesAreErrors) {
  TempDir in;
  const Inputs inputs;
  // The links are made to a copy inside the temporary directory, which leaves the shared test data
  // alone and keeps the hard link on one file system, as hard links require.
  const std::string r1_copy = in / "R1.fastq";
  std::filesystem::copy_file(inputs.r1, r1_copy);
  std::filesystem::create_symlink(r1_copy, in / "link.fastq");
  std::filesystem::create_hard_link(r1_copy, in / "hard.fastq");
  std::filesystem::copy_file(inputs.r1, in / "copy.fastq");
  TempDir out;
  auto full = arguments(inputs, out.path().string());
  auto stray_in_the_middle = full;
  // Position 3 is behind the program path and two more arguments, so options still follow the
  // stray word. Parsing must not stop at it or quietly skip it.
  stray_in_the_middle.insert(stray_in_the_middle.begin() + 3, "extra.txt");
  auto stray_at_the_end = full;
  stray_at_the_end.push_back("extra.txt");
  // The message repeats both paths as they were typed, not resolved, so each case adds its own
  // spelling of the second path to this common start.
  const std::string same = "-1 " + r1_copy + " and -2 ";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string message;  // the start of standard error; empty for a run that succeeds
  } cases[] = {
      {"stray argument among the options", stray_in_the_middle,
       "unexpected argument \"extra.txt\": every file is given with its option\n"},
      {"stray argument at the end", stray_at_the_end, "unexpected argument \"extra.txt\""},
      {"same path", with(with(full, "-1", r1_copy.c_str()), "-2", r1_copy.c_str()),
       same + r1_copy + " are the same file; R1 and R2 must be the two files of the run\n"},
      {"symbolic link", with(with(full, "-1", r1_copy.c_str()), "-2", (in / "link.fastq").c_str()),
       same + (in / "link.fastq") + " are the same file"},
      {"hard link", with(with(full, "-1", r1_copy.c_str()), "-2", (in / "hard.fastq").c_str()),
       same + (in / "hard.fastq") + " are the same file"},
      {"another spelling of the path",
       with(with(full, "-1", r1_copy.c_str()), "-2", (in / "./R1.fastq").c_str()),
       same + (in / "./R1.fastq") + " are the same file"},
      {"a copy is another file (its reads are not R2's mates, so nothing pairs)",
       with(with(full, "-1", r1_copy.c_str()), "-2", (in / "copy.fastq").c_str()), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = run(c.args);
    if (c.message.empty()) {
      // An equal copy has the same content but is a separate file, so the check must compare file
      // identity and not bytes. Status and output are not examined for this case.
      EXPECT_EQ(result.err.find("same file"), std::string::npos) << result.err;
      continue;
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // Comparing just the first part lets a case give the beginning of a long message. If standard
    // error is shorter than expected, substr returns what there is and the comparison fails
    // normally.
    EXPECT_EQ(result.err.substr(0, c.message.size()), c.message);
    EXPECT_TRUE(is_empty_dir(out));
  }
}

TEST(SortaplexCli, MissingOrUnreadableInputFails) {
  TempDir out;
  auto full = arguments(Inputs{}, out.path().string());
  for (const char* option : {"-f", "-r", "-1", "-2", "-c", "-p"}) {
    // The cast gives both list elements the type const char*, without which the loop's list would
    // have no common type. Null leaves the option out and the path names a file that does not
    // exist: 6 options by 2 values make 12 runs, all with the same standard output.
    for (const char* value : {static_cast<const char*>(nullptr), "/nonexistent/file"}) {
      auto result = run(with(full, option, value));
      EXPECT_EQ(result.status, 1) << option;
      EXPECT_EQ(result.out,
                "at least one file can not read or does not exist,please check\n" + usage);
      EXPECT_NE(result.err.find(option), std::string::npos) << result.err;
    }
  }
  EXPECT_TRUE(is_empty_dir(out));
}

TEST(SortaplexCli, MissingOutputDirectoryFails) {
  TempDir out;
  auto full = arguments(Inputs{}, out.path().string());
  for (const char* value : {static_cast<const char*>(nullptr), "/nonexistent/dir"}) {
    auto result = run(with(full, "-o", value));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, usage);
    EXPECT_EQ(result.err, "the output dir does not exist\n");
  }
}

TEST(SortaplexCli, OptionValuesOutOfRangeAreRejectedBeforeAnythingIsRead) {
  TempDir out;
  auto full = arguments(Inputs{}, out.path().string());
  const struct {
    const char* option;
    const char* value;
  } cases[] = {{"-t", "0"},
               {"-t", "-3"},
               {"-t", "abc"},
               {"-t", "4x"},
               {"-t", ""},
               {"-t", "99999999999"},
               {"-s", "1.5"},
               {"-s", "-0.1"},
               {"-s", "abc"},
               {"-s", "nan"},
               {"-s", ""},
               {"-g", "-1"},
               {"-g", "two"},
               {"-g", "1.5"},
               {"--index-errors", "3"},
               {"--index-errors", "-1"},
               {"--index-errors", "one"},
               {"--index-errors", ""},
               {"--primer-errors", "3"},
               {"--primer-errors", "-1"},
               {"--primer-errors", "two"},
               {"--primer-errors", ""}};
  for (const auto& c : cases) {
    auto result = run(with(full, c.option, c.value));
    EXPECT_EQ(result.status, 1) << c.option << " " << c.value;
    EXPECT_EQ(result.out, "") << c.option << " " << c.value;
    EXPECT_NE(result.err.find(std::string("option ") + c.option), std::string::npos) << result.err;
  }
  // One directory serves all the cases, so a single look at the end shows whether any of them
  // wrote something.
  EXPECT_TRUE(is_empty_dir(out));
}

// Whatever their order on the command line, the bad numbers are judged -t, -s, -g,
// --index-errors, --primer-errors, the last value of an option counting; a help option comes
// first, and an earlier run's --stats file is gone before.
TEST(SortaplexCli, BadNumbersAreReportedInAFixedOrder) {
  const std::string t_rule = "the number of threads must be a whole number of at least 1\n";
  const std::string s_rule = "the minimum similarity must be a number from 0 to 1\n";
  // The first two cases give the same bad values in both orders and expect -t to be named. In the
  // third, four values are bad and -s comes first in the fixed order. In "-t 4 -t 0" the last
  // value, 0, is the one judged. In the final case "1e999" and "x" are replaced by " 0.5" and "2"
  // later on the line, so nothing is wrong; a leading space is accepted.
  const struct {
    std::vector<std::string> options;
    std::string err;  // empty: a good command line, the run goes on
  } cases[] = {
      {{"-s", "2", "-t", "x"}, "invalid value \"x\" for option -t: " + t_rule},
      {{"-t", "x", "-s", "2"}, "invalid value \"x\" for option -t: " + t_rule},
      {{"--primer-errors", "9", "--index-errors", "8", "-g", "x", "-s", "nan"},
       "invalid value \"nan\" for option -s: " + s_rule},
      {{"--primer-errors", "9", "--index-errors", "8"},
       "invalid value \"8\" for option --index-errors: the number of index errors must be 0, 1 "
       "or 2\n"},
      {{"-t", "4", "-t", "0"}, "invalid value \"0\" for option -t: " + t_rule},
      {{"-s", "1e999", "-s", " 0.5", "-t", "x", "-t", "2"}, ""},
  };
  for (const auto& c : cases) {
    TempDir out;
    TempDir elsewhere;
    const std::string stats = elsewhere / "stats.json";
    std::vector<std::string> args = arguments(Inputs{}, out.path().string());
    // Added behind the standard arguments, so these values are the last ones given and therefore
    // the ones that count.
    args.insert(args.end(), c.options.begin(), c.options.end());
    const std::string label = testing::PrintToString(c.options);
    if (c.err.empty()) {
      const auto result = run(args);
      EXPECT_EQ(result.status, crafted_run_status) << label;
      EXPECT_EQ(result.err.find("invalid value"), std::string::npos) << result.err;
      EXPECT_TRUE(std::filesystem::exists(out / "Assigned_Summary.txt")) << label;
      continue;
    }
    // The same bad numbers are run twice: first with -h, which must succeed in spite of them, then
    // with -h overwritten by --stats and its path.
    args.push_back("-h");
    EXPECT_EQ(run(args).status, 0) << label;
    args.back() = "--stats";
    args.push_back(stats);
    // The file has to exist before the run, otherwise its absence afterwards would prove nothing
    // about its removal.
    write_file(stats, "{}\n");
    const auto result = run(args);
    EXPECT_EQ(result.status, 1) << label;
    EXPECT_EQ(result.out, "") << label;
    EXPECT_EQ(result.err, c.err) << label;
    EXPECT_FALSE(std::filesystem::exists(stats)) << label;
    EXPECT_TRUE(is_empty_dir(out)) << label;
  }
}

TEST(SortaplexCli, RangeLimitsThemselvesAreAccepted) {
  for (const auto& [s, g] : {std::pair{"0", "0"}, std::pair{"1", "0"}, std::pair{"1.0", "7"}}) {
    // A new directory for each pair of values, so that the summary found below comes from this run
    // and not from the one before.
    TempDir out;
    auto args = with(with(arguments(Inputs{}, out.path().string()), "-s", s), "-g", g);
    auto result = run(args);
    EXPECT_EQ(result.status, crafted_run_status) << s << " " << g << result.err;
    EXPECT_EQ(result.err.find("invalid value"), std::string::npos) << result.err;
    EXPECT_TRUE(std::filesystem::exists(out / "Assigned_Summary.txt"));
  }
}

// Files whose IDs never agree give no pair: every pair warns, nothing is loaded, and the run
// stops before the sample table is opened (here a directory, which could not be read).
TEST(SortaplexCli, NoPairLoadedFails) {
  TempDir in;
  write_file(in / "R1.fastq", "@a/1\nACGT\n+\nIIII\n@b/1\nACGT\n+\nIIII\n");
  write_file(in / "R2.fastq", "@x/2\nACGT\n+\nIIII\n@y/2\nACGT\n+\nIIII\n");
  std::filesystem::create_directory(in / "samples");
  Inputs inputs;
  inputs.r1 = in / "R1.fastq";
  inputs.r2 = in / "R2.fastq";
  inputs.samples = in / "samples";
  TempDir out;
  auto result = run(arguments(inputs, out.path().string()));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            "read reads\n"
            "WARNING: read is not paired:\nleft: @a\nright: @x\n"
            "WARNING: read is not paired:\nleft: @b\nright: @y\n"
            "FAIL to read PE read fastq file\n");
  // Both left records are well formed, so the 2 in the first line counts reads dropped for want of
  // a mate. The skipped records are then reported once for each file, each message naming the
  // other file as well.
  EXPECT_EQ(result.err, "filter 2 improperly formatted entry in left reads\n" + inputs.r1 +
                            ": 2 records without a mate in " + inputs.r2 + " skipped\n" +
                            inputs.r2 + ": 2 records without a mate in " + inputs.r1 +
                            " skipped\n");
  EXPECT_TRUE(is_empty_dir(out));
}

TEST(SortaplexCli, NamesThatCannotBePathsAreRejectedBeforeAnythingIsWritten) {
  TempDir in;
  // The member pointer lets each case replace one table while the other three keep their defaults.
  // In three of the tables the bad name follows a good row or a header, so checking the first line
  // alone would not be enough.
  const struct {
    std::string Inputs::*table;
    const char* content;
    const char* name;
  } cases[] = {
      {&Inputs::primers, "L1 AAAAAAAAAA CCCCCCCCCC\nL/2 GGGGGGGGGG TTTTTTTTTT\n", "L/2"},
      {&Inputs::samples, "S1 F01 R01\n.. F02 R01\n", ".."},
      {&Inputs::forward, "ID Sequence\n. ACGTACGT\n", "."},
      {&Inputs::reverse, "R01 ACGTACGT\nx/ ACGTACGT\n", "x/"},
  };
  for (const auto& c : cases) {
    Inputs inputs;
    inputs.*c.table = in / "table.txt";
    write_file(inputs.*c.table, c.content);
    TempDir out;
    auto result = run(arguments(inputs, out.path().string()));
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_NE(result.err.find(in / "table.txt"), std::string::npos) << result.err;
    // The name is searched for with its quotes, since a bare "." would be found in nearly any
    // message, the table's own path included.
    EXPECT_NE(result.err.find(std::string("\"") + c.name + "\""), std::string::npos) << result.err;
    EXPECT_TRUE(is_empty_dir(out)) << c.name;
  }
}

}  // namespace

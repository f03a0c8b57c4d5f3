// Sortaplex end to end on the crafted run: whole output trees, standard output and status.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "sortaplex_run.h"
#include "test_support.h"

namespace {

using namespace sortaplex_run;
using test_support::read_file;
using test_support::run;
using test_support::TempDir;
using test_support::write_file;
using test_support::write_gzip;

class SortaplexRun : public testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(SortaplexRun, WritesTheExpectedTreeForAnyThreadCount) {
  auto [threads, uniform] = GetParam();
  TempDir out;
  auto args = arguments(Inputs{}, out.path().string());
  args.insert(args.end(), {"-t", std::to_string(threads)});
  if (uniform) args.push_back("-D");
  auto result = run(args);
  EXPECT_EQ(result.status, crafted_run_status) << result.err;
  expect_same_tree(out.path().string(), data(uniform ? "expected_uniform" : "expected_plain"));
  EXPECT_EQ(mask_times(result.out), expected_stdout(threads));
  EXPECT_EQ(sorted_lines(result.err), expected_stderr(threads));
}

INSTANTIATE_TEST_SUITE_P(ThreadsAndDirection, SortaplexRun,
                         testing::Combine(testing::Values(1, 2, 5, 13), testing::Bool()));

// The second run warns once, naming the folder, that it appends to files of the same names.
TEST(SortaplexE2E, ASecondRunAppendsToTheFastqFilesAndReplacesTheSummary) {
  TempDir out;
  auto args = arguments(Inputs{}, out.path().string());
  const std::string warning = "warning: " + out.path().string() +
                              " already holds output files of the same names; the reads of "
                              "this run are appended to them\n";
  auto first = run(args);
  ASSERT_EQ(first.status, crafted_run_status);
  EXPECT_EQ(first.err.find("already holds"), std::string::npos) << first.err;
  auto second = run(args);
  ASSERT_EQ(second.status, crafted_run_status);
  const std::size_t at = second.err.find(warning);
  EXPECT_NE(at, std::string::npos) << second.err;
  EXPECT_EQ(second.err.find("already holds", at + warning.size()), std::string::npos) << second.err;
  for (const auto& [name, content] : tree(data("expected_plain"))) {
    std::string got = content == "<dir>" ? "<dir>" : read_file(out / name);
    if (name == "Assigned_Summary.txt" || content == "<dir>")
      EXPECT_EQ(got, content) << name;
    else
      EXPECT_EQ(got, content + content) << name;
  }
}

TEST(SortaplexE2E, GzipAndCrLfInputsGiveTheSameTree) {
  TempDir in;
  Inputs inputs;
  auto crlf = [](const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  write_gzip(in / "R1.fastq.gz", read_file(inputs.r1), 2);
  write_file(in / "R2.fastq", crlf(read_file(inputs.r2)));
  write_file(in / "samples.txt", crlf(read_file(inputs.samples)));
  inputs.r1 = in / "R1.fastq.gz";
  inputs.r2 = in / "R2.fastq";
  inputs.samples = in / "samples.txt";
  TempDir out;
  auto result = run(arguments(inputs, out.path().string()));
  EXPECT_EQ(result.status, crafted_run_status) << result.err;
  expect_same_tree(out.path().string(), data("expected_plain"));
}

// Sequences are taken as upper case: tables with lower-case indexes and primers assign alike.
TEST(SortaplexE2E, LowerCaseSequencesInTheTablesGiveTheSameTree) {
  TempDir in;
  Inputs inputs;
  // Lower-cases every token but the first of each line (the names).
  auto lower_sequences = [](const std::string& text) {
    std::string out;
    bool name = true;
    for (char c : text) {
      if (c == '\n')
        name = true;
      else if (c == ' ' || c == '\t')
        name = false;
      out += name ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
  };
  for (std::string Inputs::*table : {&Inputs::forward, &Inputs::reverse, &Inputs::primers}) {
    const std::string path = in / std::filesystem::path(inputs.*table).filename().string();
    write_file(path, lower_sequences(read_file(inputs.*table)));
    inputs.*table = path;
  }
  ASSERT_EQ(read_file(inputs.forward).substr(0, 18), "ID\tsequence\nF01\taa");
  TempDir out;
  auto result = run(arguments(inputs, out.path().string()));
  EXPECT_EQ(result.status, crafted_run_status) << result.err;
  expect_same_tree(out.path().string(), data("expected_plain"));
}

// A regular file where L1's directory belongs: the first L1 pair (the second pair) cannot be
// written, so only the pair before it reaches its files, whatever the thread count; the
// summary is complete; status 1.
TEST(SortaplexE2E, OutputStopsAtTheFirstPairWhoseFilesCannotBeCreated) {
  auto first_record = [](const std::string& path) {
    std::string all = read_file(path);
    return all.substr(0, all.find("\n@") + 1);
  };
  const std::map<std::string, std::string> expected{
      {"L1", "not a directory"},
      {"L2", "<dir>"},
      {"L2/S2.R1.fastq", first_record(data("expected_plain/L2/S2.R1.fastq"))},
      {"L2/S2.R2.fastq", first_record(data("expected_plain/L2/S2.R2.fastq"))},
      {"L3", "<dir>"},
      {"Assigned_Summary.txt", read_file(data("expected_plain/Assigned_Summary.txt"))},
  };
  for (int threads : {1, 4}) {
    TempDir out;
    write_file(out / "L1", "not a directory");
    auto args = arguments(Inputs{}, out.path().string());
    args.insert(args.end(), {"-t", std::to_string(threads)});
    auto result = run(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Can not create output file " + out / "L1/S1.R1.fastq" +
                              ": Not a directory\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(mask_times(result.out), expected_stdout(threads));
    // The folder lacks the pairs left out, so the run-in-progress mark stays.
    EXPECT_TRUE(std::filesystem::remove(out / ".sortaplex_run_in_progress"));
    EXPECT_EQ(tree(out.path().string()), expected) << threads << " threads";
  }
}

// An output "directory" that is a regular file passes the check; nothing can be created in it,
// so the summary goes to standard output and the run fails.
TEST(SortaplexE2E, OutputPathThatIsAFileSendsTheSummaryToStandardOutput) {
  TempDir dir;
  write_file(dir / "plain", "");
  auto result = run(arguments(Inputs{}, dir / "plain"));
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("Can not create output file " + dir / "plain/L2/S2.R1.fastq" +
                            ": Not a directory\n"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("Can not output Summary to file " + dir / "plain/Assigned_Summary.txt" +
                            ": Not a directory\n"),
            std::string::npos)
      << result.err;
  std::string summary = read_file(data("expected_plain/Assigned_Summary.txt"));
  EXPECT_NE(result.out.find("Print Summary\n" + summary + "Free Primer\n"), std::string::npos);
  EXPECT_EQ(read_file(dir / "plain"), "");
}

// A symbolic link in the output folder, at a FASTQ file, a locus directory or the summary, is
// refused: nothing is written through it, the message names the path, and the run fails.
TEST(SortaplexE2E, SymbolicLinksInTheOutputFolderAreRefused) {
  const struct {
    const char* link;
    bool directory;
    const char* message;
  } cases[] = {
      {"L2/S2.R2.fastq", false, "Can not create output file "},
      {"L2", true, "Can not create output file "},
      {"Assigned_Summary.txt", false, "Can not output Summary to file "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    TempDir out;
    TempDir elsewhere;
    std::filesystem::create_directory(out / "L2");
    if (c.directory) {
      std::filesystem::remove(out / "L2");
      std::filesystem::create_directory_symlink(elsewhere.path(), out / c.link);
    } else {
      write_file(elsewhere / "target", "");
      std::filesystem::create_symlink(elsewhere / "target", out / c.link);
    }
    auto result = run(arguments(Inputs{}, out.path().string()));
    EXPECT_EQ(result.status, 1);
    const std::string named = std::string(c.message) + out / c.link;
    EXPECT_NE(result.err.find(named), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("is a symbolic link"), std::string::npos) << result.err;
    if (c.directory)
      EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
    else
      EXPECT_EQ(read_file(elsewhere / "target"), "");
  }
}

// A directory where the summary belongs: the summary goes to standard output, and the run
// fails naming the file and the reason.
TEST(SortaplexE2E, SummaryThatCannotBeCreatedFailsTheRun) {
  TempDir out;
  std::filesystem::create_directory(out / "Assigned_Summary.txt");
  auto result = run(arguments(Inputs{}, out.path().string()));
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("Can not output Summary to file " + out / "Assigned_Summary.txt" +
                            ": Is a directory\n"),
            std::string::npos)
      << result.err;
  const std::string summary = read_file(data("expected_plain/Assigned_Summary.txt"));
  EXPECT_NE(result.out.find("Print Summary\n" + summary + "Free Primer\n"), std::string::npos);
  EXPECT_EQ(read_file(out / "L1/S1.R1.fastq"), read_file(data("expected_plain/L1/S1.R1.fastq")));
}

// A standard output that cannot be written (the progress lines are lost) fails the run too.
TEST(SortaplexE2E, StandardOutputWriteErrorIsAFailure) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir out;
  std::string command = "exec";
  for (const std::string& arg : arguments(Inputs{}, out.path().string()))
    command += " '" + arg + "'";
  auto result = run({"/bin/sh", "-c", command + " >/dev/full"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("Can not write standard output"), std::string::npos) << result.err;
}

// A line of 400 MB (a sparse file: a header, then zero bytes without a line break) cannot be
// held in 256 MB of address space: one message naming the stage and the file, status 1, and
// nothing written, whichever file holds it.
TEST(SortaplexE2E, OutOfMemoryIsOneMessageNamingTheFile) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
  TempDir in;
  const std::string huge = in / "huge.fastq";
  write_file(huge, "@a\n");
  std::filesystem::resize_file(huge, std::uintmax_t{400} << 20);
  for (std::string Inputs::*side : {&Inputs::r1, &Inputs::r2}) {
    Inputs inputs;
    inputs.*side = huge;
    TempDir out;
    std::vector<std::string> args = {"/bin/sh", "-c", "ulimit -v 262144 && exec \"$0\" \"$@\""};
    for (const std::string& arg : arguments(inputs, out.path().string())) args.push_back(arg);
    args.insert(args.end(), {"-t", "4"});
    auto result = run(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "read reads\n");
    EXPECT_EQ(result.err, "out of memory while reading " + huge + "\n");
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));
  }
}

}  // namespace

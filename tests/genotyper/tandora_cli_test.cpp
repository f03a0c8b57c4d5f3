// Tandora end to end: command line, input checks, loading, seqStat.txt and the SSR search
// messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::RunResult;
using test_support::TempDir;

const std::string data_dir = std::string(TEST_DATA_DIR) + "/tandora";

const std::string usage =
    "Tandora -f <fq file list> -o <output directory> -d <depth threshold> -n <penalization "
    "score of mismatch and gap for search SSRs, (,-1], default -2 > -m <match score for search "
    "SSRs [1,), default 1> -s <minimum similarity,default 0.85> -g <maximum gap,default 2> -t "
    "<threads> -h\n"
    "  --model: calls from a model of the reads, with Calls.tsv and Loci.tsv [--min-quality <least "
    "genotype quality of a call, default 20>]\n";
const std::string check_failed =
    "at least one file can not read or does not exist,please check\n" + usage;

// Runs Tandora in the fixture directory, whose sample lists name their files relatively.
RunResult tandora(std::vector<std::string> args) {
  args.insert(args.begin(), TANDORA_BIN);
  return test_support::run(args, data_dir);
}

std::vector<std::string> files_in(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(TandoraCli, HelpPrintsTheUsage) {
  TempDir out;
  const std::vector<std::vector<std::string>> helps = {
      {},
      {"?"},
      {"-h"},
      {"-f", "samples.txt", "-o", out.path().string(), "-t", "2", "-h"},
      {"-h", "-f", "samples.txt", "-o", out.path().string()},
  };
  for (const auto& args : helps) {
    RunResult r = tandora(args);
    EXPECT_EQ(r.status, 0) << testing::PrintToString(args);
    EXPECT_EQ(r.out, usage) << testing::PrintToString(args);
    EXPECT_EQ(r.err, "") << testing::PrintToString(args);
  }
  EXPECT_TRUE(files_in(out).empty());
}

TEST(TandoraCli, FailedInputChecks) {
  TempDir out;
  const std::string dir = out.path().string();
  const std::vector<std::vector<std::string>> failing = {
      {"?", "x"},
      {"-f", "samples.txt"},
      {"-o", dir},
      {"-f", "samples.txt", "-o", dir + "/missing"},
      {"-f", "no_such_list.txt", "-o", dir},
      {"-f", "samples.txt", "-o"},  // -o without its argument
  };
  for (const auto& args : failing) {
    RunResult r = tandora(args);
    EXPECT_EQ(r.status, 1) << testing::PrintToString(args);
    EXPECT_EQ(r.out, "") << testing::PrintToString(args);
    EXPECT_TRUE(r.err.ends_with(check_failed)) << testing::PrintToString(args) << r.err;
  }
  EXPECT_TRUE(files_in(out).empty());
}

TEST(TandoraCli, MixedSamplesWriteSeqStat) {
  TempDir out;
  RunResult r = tandora({"-f", "samples.txt", "-o", out.path().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(out / "seqStat.txt"), read_file(data_dir + "/seqStat.expected"));
  EXPECT_TRUE(r.out.starts_with(
      "read Fastq file\nSearch SSRs\nthread 0 has reads 4\nJoin 3 results\n"
      "construct stacks\nstat stacks\noutput stacks\n"))
      << r.out;
  EXPECT_EQ(r.err, "Creating thread 0\nthread 0 finished, 3 results\n");
  EXPECT_EQ(files_in(out), (std::vector<std::string>{"Depth.txt", "Genotype.txt", "seqStat.txt"}));
}

TEST(TandoraCli, ThreadCountAndItsClamp) {
  struct Case {
    std::string t;
    std::string slices;
  };
  for (const Case& c : {Case{"0", "thread 0 has reads 4\n"}, Case{"-3", "thread 0 has reads 4\n"},
                        Case{"abc", "thread 0 has reads 4\n"},
                        Case{"3", "thread 0 has reads 2\nthread 1 has reads 2\n"
                                  "thread 2 has reads 0\n"},
                        Case{"6", "thread 0 has reads 1\nthread 1 has reads 1\n"
                                  "thread 2 has reads 1\nthread 3 has reads 1\n"
                                  "thread 4 has reads 0\nthread 5 has reads 0\n"}}) {
    TempDir out;
    RunResult r = tandora({"-f", "samples.txt", "-o", out.path().string(), "-t", c.t});
    ASSERT_EQ(r.status, 0) << c.t << r.err;
    EXPECT_TRUE(r.out.starts_with("read Fastq file\nSearch SSRs\n" + c.slices + "Join 3 results\n"))
        << c.t << "\n" << r.out;
    EXPECT_EQ(read_file(out / "seqStat.txt"), read_file(data_dir + "/seqStat.expected")) << c.t;
  }
}

TEST(TandoraCli, SearchScoresAndTheirClamps) {
  // scores.fq holds two reads whose imperfect repeats are found only with milder scores.
  struct Case {
    std::vector<std::string> options;
    int hits;
  };
  const std::vector<Case> cases = {
      {{}, 0},
      {{"-m", "0"}, 0},
      {{"-m", "-4"}, 0},
      {{"-n", "0"}, 0},
      {{"-n", "5"}, 0},
      {{"-m", "2"}, 2},
      {{"-n", "-1"}, 1},
      {{"-n", "-3", "-n", "-1"}, 1},  // the last occurrence wins
  };
  for (const Case& c : cases) {
    TempDir out;
    std::vector<std::string> args = {"-f", "scores_samples.txt", "-o", out.path().string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = tandora(args);
    EXPECT_EQ(r.status, 0) << testing::PrintToString(c.options) << r.err;
    EXPECT_NE(r.out.find("Join " + std::to_string(c.hits) + " results\n"), std::string::npos)
        << testing::PrintToString(c.options) << r.out;
  }
}

TEST(TandoraCli, NoSsrWritesOnlySeqStat) {
  TempDir out;
  RunResult r = tandora({"-f", "nossr_samples.txt", "-o", out.path().string(), "-t", "2"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "read Fastq file\nSearch SSRs\nthread 0 has reads 1\nthread 1 has reads 1\n"
            "Join 0 results\n");
  EXPECT_TRUE(r.err.ends_with("No SSR\n")) << r.err;
  EXPECT_EQ(files_in(out), std::vector<std::string>{"seqStat.txt"});
  EXPECT_EQ(read_file(out / "seqStat.txt"),
            "ID\tSEQ\tOnly\t\nn1\tGATCCTGAAGTTGGCATTCAGC\t2\t\nn3\tACGTTGCAACGT\t1\t\n");
}

TEST(TandoraCli, UnknownOptionIsIgnored) {
  TempDir out;
  RunResult r = tandora({"-x", "-f", "nossr_samples.txt", "-o", out.path().string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("invalid option"), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.starts_with("read Fastq file\n"));
}

TEST(TandoraCli, BadSampleInputsStopBeforeAnyOutput) {
  struct Case {
    std::string list;
    std::string message;
  };
  for (const Case& c :
       {Case{"missing_samples.txt", "Can not Read fastq file for sample S2\n"},
        Case{"fasta_samples.txt", "the Fastq File is incorrected\n"},
        Case{"dup_samples.txt", "ID duplicated in Fastq File, program will exit\nd1\n"}}) {
    TempDir out;
    RunResult r = tandora({"-f", c.list, "-o", out.path().string()});
    EXPECT_EQ(r.status, 1) << c.list;
    EXPECT_EQ(r.err, c.message) << c.list;
    EXPECT_EQ(r.out, "read Fastq file\n") << c.list;
    EXPECT_TRUE(files_in(out).empty()) << c.list;
  }
}

TEST(TandoraCli, SeqStatFallsBackToStandardOutput) {
  // The output "directory" is a readable file: the check passes, the table cannot be created.
  TempDir out;
  const std::string not_a_dir = out / "plain_file";
  test_support::write_file(not_a_dir, "");
  RunResult r = tandora({"-f", "nossr_samples.txt", "-o", not_a_dir});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "read Fastq file\nID\tSEQ\tOnly\t\nn1\tGATCCTGAAGTTGGCATTCAGC\t2\t\n"
            "n3\tACGTTGCAACGT\t1\t\nSearch SSRs\nthread 0 has reads 2\nJoin 0 results\n");
  EXPECT_TRUE(r.err.starts_with("Can not create output file for Function OutputReadDepth\n"))
      << r.err;
}

TEST(TandoraCli, SeqStatWriteErrorFails) {
  TempDir out;
  fs::create_symlink("/dev/full", out / "seqStat.txt");
  RunResult r = tandora({"-f", "samples.txt", "-o", out.path().string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(out / "seqStat.txt"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Search SSRs"), std::string::npos) << r.out;
}

TEST(TandoraCli, LongOutputPathIsKeptWhole) {
  TempDir out;
  fs::path deep = out.path();
  for (int i = 0; i < 6; ++i) deep /= std::string(120, static_cast<char>('a' + i));
  fs::create_directories(deep);
  ASSERT_GT(deep.string().size(), 700u);
  RunResult r = tandora({"-f", "samples.txt", "-o", deep.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file((deep / "seqStat.txt").string()), read_file(data_dir + "/seqStat.expected"));
}

}  // namespace

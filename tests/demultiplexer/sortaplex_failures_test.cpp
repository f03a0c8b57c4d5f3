// Sortaplex's output side when something fails: the run-in-progress mark stays wherever the
// folder lacks part of the run's output, inputs among the files a run writes are refused before
// anything is written, a file size limit is a write error, a read-only folder is named as such,
// repeated read IDs are skipped, a table error ends every run before the reads' report, and a
// locus may be named "unassigned".
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "demultiplexer/repeated_ids.h"
#include "size_limited_run.h"
#include "sortaplex_run.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace sortaplex_run;
using test_support::read_file;
using test_support::run;
using test_support::TempDir;
using test_support::write_file;

const char* const mark_name = ".sortaplex_run_in_progress";

// A simulated run whose pairs all pair up (status 0), for the tests of this file.
const TempDir& simulated() {
  return simulated_run(
      {"-n", "3000", "-l", "3", "-f", "2", "-r", "2", "--no-sample-fastq", "-s", "11"});
}

Inputs simulated_inputs() { return ampsim_inputs(simulated().path()); }

std::string first_locus() {
  const std::string primers = read_file(simulated() / "primers.txt");
  return primers.substr(0, primers.find_first_of(" \t"));
}

TEST(SortaplexFailures, TheMarkStaysWhereTheFolderLacksPartOfTheOutput) {
  const struct {
    const char* name;
    Inputs inputs;
    std::function<void(const TempDir&)> prepare;
    int status;
    bool mark;
  } cases[] = {
      {"a complete run", simulated_inputs(), [](const TempDir&) {}, 0, false},
      {"damaged input records only: the tree holds every readable pair", Inputs{},
       [](const TempDir&) {}, 1, false},
      {"a locus directory that cannot be made", simulated_inputs(),
       [](const TempDir& out) { write_file(out / first_locus(), "a file"); }, 1, true},
      {"a summary that cannot be created", simulated_inputs(),
       [](const TempDir& out) { fs::create_directory(out / "Assigned_Summary.txt"); }, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir out;
    c.prepare(out);
    auto result = run(arguments(c.inputs, out.path().string()));
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(fs::exists(out / mark_name), c.mark);
    if (!c.mark) continue;
    // The rerun is refused instead of appending to what the failed run left.
    const auto before = tree(out.path().string());
    auto again = run(arguments(c.inputs, out.path().string()));
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("did not finish"), std::string::npos) << again.err;
    EXPECT_EQ(tree(out.path().string()), before);
  }
}

TEST(SortaplexFailures, InputsAmongTheOutputFilesAreRefusedBeforeAnythingIsWritten) {
  const std::string locus = first_locus();
  // Each case puts one input into the output folder; `refused` names the output file.
  const struct {
    const char* name;
    std::string Inputs::*input;
    char option;
    std::string place;  // in the output folder
    bool link;          // a hard link to the input there, the input named by its own path
    bool gzip;
    bool refused;
  } cases[] = {
      {"R1 as a sample's R1 file", &Inputs::r1, '1', locus + "/S01.R1.fastq", false, false, true},
      {"R2 as any FASTQ file of a locus directory", &Inputs::r2, '2', locus + "/old.R2.fastq",
       false, false, true},
      {"R2 hard-linked as the unassigned pairs' file", &Inputs::r2, '2', "loci_unassigned.R2.fastq",
       true, false, true},
      {"the sample table as the summary", &Inputs::samples, 'c', "Assigned_Summary.txt", false,
       false, true},
      {"R1 as a gzip output file", &Inputs::r1, '1', locus + "/S01.R1.fastq.gz", false, true, true},
      {"R1 beside the output files (-o the reads' folder)", &Inputs::r1, '1', "R1.fastq", false,
       false, false},
      {"a gzip file a plain run does not write", &Inputs::r1, '1', locus + "/S01.R1.fastq.gz",
       false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir out;
    TempDir elsewhere;
    Inputs inputs = simulated_inputs();
    const std::string placed = out / c.place;
    fs::create_directories(fs::path(placed).parent_path());
    if (c.link) {
      // The input keeps a name of its own outside the folder.
      fs::copy_file(inputs.*c.input, elsewhere / "input");
      fs::create_hard_link(elsewhere / "input", placed);
      inputs.*c.input = elsewhere / "input";
    } else {
      fs::copy_file(inputs.*c.input, placed);
      inputs.*c.input = placed;
    }
    const auto before = tree(out.path().string());
    auto args = arguments(inputs, out.path().string());
    if (c.gzip) args.push_back("--gzip-output");
    auto result = run(args);
    if (!c.refused) {
      EXPECT_EQ(result.status, 0) << result.err;
      continue;
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(
        result.err.find(std::string("-") + c.option + " " + inputs.*c.input + " is " + placed +
                        ", a file this run writes into the output folder " + out.path().string()),
        std::string::npos)
        << result.err;
    EXPECT_EQ(tree(out.path().string()), before);
  }
}

// The limit with SIGXFSZ at its default: the documented message and status, the mark kept.
TEST(SortaplexFailures, AFileSizeLimitIsAWriteError) {
  for (bool gzip : {false, true}) {
    SCOPED_TRACE(gzip ? "gzip" : "plain");
    TempDir out;
    auto args = arguments(simulated_inputs(), out.path().string());
    if (gzip) args.push_back("--gzip-output");
    auto result = test_support::run_with_file_size_limit(args, gzip ? 4096 : 65536);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Can not write output file " + out.path().string()),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find(": File too large\n"), std::string::npos) << result.err;
    EXPECT_TRUE(fs::exists(out / mark_name));
  }
}

// Permissions do not bind the superuser: it runs the program as "nobody" instead.
TEST(SortaplexFailures, AReadOnlyFolderIsNamedAsSuch) {
  std::vector<std::string> args;
  const bool root = geteuid() == 0;
  if (root) {
    const char* setpriv = "/usr/bin/setpriv";
    if (access(setpriv, X_OK) != 0) GTEST_SKIP() << "no setpriv to run as another user";
    args = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  TempDir out;
  if (root) {
    ASSERT_EQ(chown(out.path().c_str(), 65534, 65534), 0);
  }
  fs::permissions(out.path(), fs::perms::owner_read | fs::perms::owner_exec);
  for (const std::string& arg : arguments(Inputs{}, out.path().string())) args.push_back(arg);
  auto result = run(args);
  fs::permissions(out.path(), fs::perms::owner_all);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("Can not create output file " + out / "L2/S2.R1.fastq" +
                            ": Permission denied\n"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("Can not output Summary to file " + out / "Assigned_Summary.txt" +
                            ": Permission denied\n"),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(fs::is_empty(out.path()));
}

// FASTQ text split into records of four lines.
std::vector<std::string> records_of(const std::string& text) {
  std::vector<std::string> records;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = at;
    for (int line = 0; line < 4; ++line) end = text.find('\n', end) + 1;
    records.push_back(text.substr(at, end - at));
    at = end;
  }
  return records;
}

std::string joined(const std::vector<std::string>& records) {
  std::string text;
  for (const std::string& r : records) text += r;
  return text;
}

// A repeated pair is skipped: the tree is that of the run without it, the run fails with the
// count and the first repeated ID. A record repeated in one file only has no mate the second
// time, and is skipped as such.
TEST(SortaplexFailures, RepeatedReadIdsAreSkippedAndCounted) {
  const std::vector<std::string> r1 = records_of(read_file(simulated() / "R1.fastq"));
  const std::vector<std::string> r2 = records_of(read_file(simulated() / "R2.fastq"));
  TempDir clean_out;
  ASSERT_EQ(run(arguments(simulated_inputs(), clean_out.path().string())).status, 0);
  const auto clean_tree = tree(clean_out.path().string());
  const struct {
    const char* name;
    std::size_t copy;  // the pair repeated
    std::size_t at;    // where its copy goes
    bool in_r2;
    const char* message;
  } cases[] = {
      {"the next pair", 10, 11, true, "1 pairs repeating the read ID of an earlier pair skipped"},
      {"2,000 pairs later", 5, 2005, true,
       "1 pairs repeating the read ID of an earlier pair skipped"},
      {"in R1 only", 10, 11, false, "1 records without a mate in "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir in;
    std::vector<std::string> d1 = r1;
    std::vector<std::string> d2 = r2;
    d1.insert(d1.begin() + static_cast<long>(c.at), r1[c.copy]);
    if (c.in_r2) d2.insert(d2.begin() + static_cast<long>(c.at), r2[c.copy]);
    write_file(in / "R1.fastq", joined(d1));
    write_file(in / "R2.fastq", joined(d2));
    Inputs inputs = simulated_inputs();
    inputs.r1 = in / "R1.fastq";
    inputs.r2 = in / "R2.fastq";
    TempDir out;
    auto args = arguments(inputs, out.path().string());
    args.insert(args.end(), {"-t", "3"});
    auto result = run(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    if (c.in_r2) {
      const std::string id = r1[c.copy].substr(0, r1[c.copy].find_first_of(" \n"));
      EXPECT_NE(result.err.find("(the first: " + id + ")\n"), std::string::npos) << result.err;
    }
    auto got = tree(out.path().string());
    EXPECT_EQ(got, clean_tree);
  }
}

// The look-back: an ID is found again among at least the last `half_window` IDs, and the memory
// stays bounded by forgetting the older ones.
TEST(SortaplexFailures, RepeatedIdsLookBackIsBounded) {
  demultiplexer::RepeatedIds ids(4);
  const struct {
    int gap;  // other IDs between the two
    bool found;
  } cases[] = {{0, true}, {3, true}, {4, true}, {100, false}};
  int next = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gap);
    const std::string id = "@repeat" + std::to_string(c.gap);
    EXPECT_FALSE(ids.repeated(id));
    for (int k = 0; k < c.gap; ++k) EXPECT_FALSE(ids.repeated("@other" + std::to_string(next++)));
    EXPECT_EQ(ids.repeated(id), c.found);
  }
  EXPECT_EQ(ids.count(), 3u);
}

// A table error ends the run before the reads' report, every time, not only when the reader
// happens to be slower than the tables (the crafted run holds damaged records to report).
TEST(SortaplexFailures, ATableErrorEndsEveryRunBeforeTheReadsReport) {
  TempDir in;
  write_file(in / "primers.txt",
             "L1 GCTTAGCAGTCCATGACTGA TCAGGTACCTAGGCATCGAT\nL2 CGATTGCAACGTGGATCCAT\n"
             "L3 TTGACCATGCGTACGATGCA GGCATCCAGTTAGCACTGAA\n");
  Inputs inputs;
  inputs.primers = in / "primers.txt";
  const std::string error = "invalid reverse primer \"L3\" of locus \"L2\"";
  std::string first;
  for (int attempt = 0; attempt < 40; ++attempt) {
    TempDir out;
    auto result = run(arguments(inputs, out.path().string()));
    ASSERT_EQ(result.status, 1);
    ASSERT_NE(result.err.find(error), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("damaged FASTQ records"), std::string::npos) << result.err;
    if (attempt == 0) first = result.err;
    EXPECT_EQ(result.err, first);
    EXPECT_TRUE(fs::is_empty(out.path()));
  }
}

// Pairs of a locus named "unassigned" have a locus: the totals count them, the tree holds them.
TEST(SortaplexFailures, ALocusNamedUnassignedCountsAsALocus) {
  TempDir in;
  std::string primers = read_file(data("run/primers.txt"));
  primers.replace(0, 2, "unassigned");
  write_file(in / "primers.txt", primers);
  Inputs inputs;
  inputs.primers = in / "primers.txt";
  TempDir out;
  auto result = run(arguments(inputs, out.path().string()));
  EXPECT_EQ(result.status, crafted_run_status) << result.err;
  const std::string summary = read_file(out / "Assigned_Summary.txt");
  const std::string expected = read_file(data("expected_plain/Assigned_Summary.txt"));
  EXPECT_EQ(summary.substr(summary.rfind("total PE reads:")),
            expected.substr(expected.rfind("total PE reads:")));
  EXPECT_EQ(read_file(out / "unassigned/S1.R1.fastq"),
            read_file(data("expected_plain/L1/S1.R1.fastq")));
}

}  // namespace

// Sortaplex end to end on reads as facilities deliver them: old read names and tab comments,
// per-sample files without indexes (paired and single-end, --sample), and the run statistics
// (--stats) read back as JSON.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sortaplex_run.h"
#include "test_support.h"

namespace {

using namespace sortaplex_run;
using test_support::read_file;
using test_support::run;
using test_support::TempDir;
using test_support::write_file;
using Tree = std::map<std::string, std::string>;

// The crafted run's FASTQ with every read name rewritten by `rename` (the ID and the rest of
// the header, mate 1 or 2).
std::string renamed(const std::string& path, int mate,
                    std::string (*rename)(const std::string& id, const std::string& rest,
                                          int mate)) {
  // Matches the header lines alone. Group 1 is the ID with its "@", group 2 the rest after the
  // space, which is not in either group, so a rename has to put back its own separator.
  static const std::regex header(R"(^(@M1:7:1:[0-9]+x?) (.*)$)");
  std::istringstream in(read_file(path));
  std::string out;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    // Lines that do not match, such as sequences and qualities, pass unchanged, so the records
    // differ from the originals in their names alone.
    out += std::regex_match(line, m, header) ? rename(m[1], m[2], mate) : line;
    out += '\n';
  }
  return out;
}

// The run with plain names is the reference. Each renamed copy of the same reads must give the
// same exit status, output and files, which holds only if the mate number and the comment are cut
// from the ID before pairing and writing.
TEST(ReadNames, OldMateNumbersAndTabCommentsPairAsPlainNames) {
  TempDir plain_out;
  const auto plain = run(arguments(Inputs{}, plain_out.path().string()));
  // The reference must be sound before anything is compared with it, so a wrong status stops the
  // test here.
  ASSERT_EQ(plain.status, crafted_run_status) << plain.err;
  const struct {
    const char* name;
    std::string (*rename)(const std::string&, const std::string&, int);
  } cases[] = {
      {"/1 and /2, then the comment",
       [](const std::string& id, const std::string& rest, int mate) {
         return id + "/" + std::to_string(mate) + " " + rest;
       }},
      {"/1 and /2 alone", [](const std::string& id, const std::string&,
                             int mate) { return id + "/" + std::to_string(mate); }},
      {"a tab before the comment",
       [](const std::string& id, const std::string& rest, int) { return id + "\t" + rest; }},
  };
  for (const auto& c : cases) {
    TempDir in;
    Inputs inputs;
    // Only the two read files are replaced; the other inputs keep their defaults, so a difference
    // in the result can come from the names alone.
    inputs.r1 = in / "R1.fastq";
    inputs.r2 = in / "R2.fastq";
    write_file(inputs.r1, renamed(Inputs{}.r1, 1, c.rename));
    write_file(inputs.r2, renamed(Inputs{}.r2, 2, c.rename));
    TempDir out;
    const auto got = run(arguments(inputs, out.path().string()));
    EXPECT_EQ(got.status, plain.status) << c.name;
    EXPECT_EQ(mask_times(got.out), mask_times(plain.out)) << c.name;
    // The pairs' ID lines are the IDs, so the whole tree is the plain-name run's.
    EXPECT_EQ(tree(out.path().string()), tree(plain_out.path().string())) << c.name;
  }
}

// Per-sample reads that start at the primers of the crafted run's loci.
const std::string F1 = "GCTTAGCAGTCCATGACTGA", R1p = "TCAGGTACCTAGGCATCGAT";
// An F and an R…p constant with the same number belong to one locus. F1 in the R1 file with R1p in
// the R2 file is L1 in orientation FR; R2p in the R1 file with F2 in the R2 file is L2 in
// orientation RF.
const std::string F2 = "CGATTGCAACGTGGATCCAT", R2p = "AGTCCGATGGCTTAACGTCA";
const std::string F3 = "TTGACCATGCGTACGATGCA", R3p = "GGCATCCAGTTAGCACTGAA";
// Stands behind the primer in the reads. The expected files hold primer and insert together, so
// the primer is not cut off.
const std::string ins = "ACACACACACACACACACAC";

// The ID has to bring its own "@". The quality is made as long as the sequence, so the record is
// never damaged.
std::string fq(const std::string& id, const std::string& seq) {
  return id + "\n" + seq + "\n+\n" + std::string(seq.size(), 'I') + "\n";
}

// Four pairs that cover the outcomes of a per-sample run. The names end in /1 and /2, while the
// expected output has them without.
struct SampleReads {
  // p0: L1 FR; p1: L2 RF; p2: no locus; p3: L3 FR behind two bases that the cut removes.
  std::string r1 = fq("@p0/1", F1 + ins) + fq("@p1/1", R2p + ins) +
                   fq("@p2/1", std::string(40, 'A')) + fq("@p3/1", "GT" + F3 + ins);
  std::string r2 = fq("@p0/2", R1p + ins) + fq("@p1/2", F2 + ins) +
                   fq("@p2/2", std::string(40, 'C')) + fq("@p3/2", R3p + ins);
};

// The columns are ID, two index columns that stay empty without index files, sample and locus. @p2
// has no locus and therefore gets no sample either, which makes the total 3 of 4. Single-end runs
// are expected to write the same text, "PE" included.
const std::string summary =
    "@p0\t\t\tS7\tL1\n@p1\t\t\tS7\tL2\n@p2\t\t\t\t\n@p3\t\t\tS7\tL3\n"
    "total PE reads:4\tsample assigned:3\tforward index assigned:0\treverse index assigned:0 "
    "locus assigned:3\n";

// Runs the four pairs paired and single-end, with and without -D, and compares the whole output
// folder with the expected tree.
TEST(PerSample, EveryPairWithALocusGoesToTheSample) {
  const SampleReads reads;
  TempDir in;
  write_file(in / "R1.fastq", reads.r1);
  write_file(in / "R2.fastq", reads.r2);
  // The expected records carry the bare ID. They are named by pair and input file, so a case can
  // show where each mate ends up.
  const std::string p0_1 = fq("@p0", F1 + ins), p0_2 = fq("@p0", R1p + ins);
  const std::string p1_1 = fq("@p1", R2p + ins), p1_2 = fq("@p1", F2 + ins);
  const std::string p2_1 = fq("@p2", std::string(40, 'A')), p2_2 = fq("@p2", std::string(40, 'C'));
  // The leading "GT" of @p3 is gone here: bases before the primer are cut, with their quality.
  const std::string p3_1 = fq("@p3", F3 + ins), p3_2 = fq("@p3", R3p + ins);
  const std::string rf_note =
      "1 single-end reads that start at the reverse primer (RF) not written: with -D every R1 "
      "file holds reads that start at the forward primer\n";
  const struct {
    const char* name;
    bool paired;
    bool uniform;
    // Maps each path to its content, with "<dir>" for folders. With -D the RF pair @p1 has its
    // mates swapped, so R1 starts at the forward primer, and the files for reads without a locus
    // exist but are empty. A single-end RF read has no mate to swap with, so it is left out and L2
    // has an empty file.
    Tree expected;
    // Only whether it is empty matters: the check below searches for the outer rf_note and uses
    // this field to tell if it should be found.
    std::string rf_note;
  } cases[] = {
      {"paired",
       true,
       false,
       {{"L1", "<dir>"},
        {"L1/S7.R1.fastq", p0_1},
        {"L1/S7.R2.fastq", p0_2},
        {"L2", "<dir>"},
        {"L2/S7.R1.fastq", p1_1},
        {"L2/S7.R2.fastq", p1_2},
        {"L3", "<dir>"},
        {"L3/S7.R1.fastq", p3_1},
        {"L3/S7.R2.fastq", p3_2},
        {"loci_unassigned.R1.fastq", p2_1},
        {"loci_unassigned.R2.fastq", p2_2},
        {"Assigned_Summary.txt", summary}},
       ""},
      {"paired, -D",
       true,
       true,
       {{"L1", "<dir>"},
        {"L1/S7.R1.fastq", p0_1},
        {"L1/S7.R2.fastq", p0_2},
        {"L2", "<dir>"},
        {"L2/S7.R1.fastq", p1_2},
        {"L2/S7.R2.fastq", p1_1},
        {"L3", "<dir>"},
        {"L3/S7.R1.fastq", p3_1},
        {"L3/S7.R2.fastq", p3_2},
        {"loci_unassigned.R1.fastq", ""},
        {"loci_unassigned.R2.fastq", ""},
        {"Assigned_Summary.txt", summary}},
       ""},
      {"single-end",
       false,
       false,
       {{"L1", "<dir>"},
        {"L1/S7.R1.fastq", p0_1},
        {"L2", "<dir>"},
        {"L2/S7.R1.fastq", p1_1},
        {"L3", "<dir>"},
        {"L3/S7.R1.fastq", p3_1},
        {"loci_unassigned.R1.fastq", p2_1},
        {"Assigned_Summary.txt", summary}},
       ""},
      {"single-end, -D",
       false,
       true,
       {{"L1", "<dir>"},
        {"L1/S7.R1.fastq", p0_1},
        {"L2", "<dir>"},
        {"L2/S7.R1.fastq", ""},
        {"L3", "<dir>"},
        {"L3/S7.R1.fastq", p3_1},
        {"loci_unassigned.R1.fastq", ""},
        {"Assigned_Summary.txt", summary}},
       rf_note},
  };
  for (const auto& c : cases) {
    // The number of threads must not change the files or the order of records in them.
    for (const char* threads : {"1", "3"}) {
      TempDir out;
      std::vector<std::string> args = {SORTAPLEX_BIN,
                                       "-p",
                                       data("run/primers.txt"),
                                       "-1",
                                       in / "R1.fastq",
                                       "-o",
                                       out.path().string(),
                                       "--sample",
                                       "S7",
                                       "-t",
                                       threads};
      if (c.paired) args.insert(args.end(), {"-2", in / "R2.fastq"});
      if (c.uniform) args.push_back("-D");
      const auto got = run(args);
      EXPECT_EQ(got.status, 0) << c.name << got.err;
      // Comparing the full tree also catches a file that should not be there.
      EXPECT_EQ(tree(out.path().string()), c.expected) << c.name;
      EXPECT_EQ(got.err.find("warning"), std::string::npos) << c.name << got.err;
      // Compares two truth values, so the test fails both when the note is missing and when it
      // appears in a case that should not have it.
      EXPECT_EQ(got.err.find(rf_note) != std::string::npos, !c.rf_note.empty()) << got.err;
    }
  }
}

// Each case adds options to a valid start of a command line and expects exit status 1, a telling
// message and an untouched output folder.
TEST(PerSample, TheIndexedRunsOptionsAreRefused) {
  TempDir in, out;
  write_file(in / "R1.fastq", SampleReads{}.r1);
  // Has neither --sample nor -2, so a case must bring what it needs. The one with -f, -r and -c
  // but no --sample is refused for the missing -2.
  const std::vector<std::string> base = {SORTAPLEX_BIN,   "-p", data("run/primers.txt"), "-1",
                                         in / "R1.fastq", "-o", out.path().string()};
  const struct {
    // The sample becomes part of the output file names, as in L1/S7.R1.fastq, so a name with a
    // slash, ".." or an empty one has to be refused.
    std::vector<std::string> extra;
    std::string message;
  } cases[] = {
      {{"--sample", "S7", "-f", data("run/forward_index.txt")},
       "option -f does not apply with --sample"},
      {{"--sample", "S7", "-c", data("run/samples.txt")}, "option -c does not apply with --sample"},
      {{"--sample", "a/b"}, "invalid value \"a/b\" for option --sample"},
      {{"--sample", ".."}, "invalid value \"..\" for option --sample"},
      {{"--sample", ""}, "invalid value \"\" for option --sample"},
      {{"-f", data("run/forward_index.txt"), "-r", data("run/reverse_index.txt"), "-c",
        data("run/samples.txt")},
       "option -2 is missing"},  // single-end only with --sample
      {{"--sample", "S7", "--stats", in / "no/such/dir/stats.json"}, "--stats"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = base;
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto got = run(args);
    EXPECT_EQ(got.status, 1) << c.message;
    EXPECT_NE(got.err.find(c.message), std::string::npos) << got.err;
    // The refusal has to come before anything is written, also when the path for the statistics is
    // what cannot be used.
    EXPECT_TRUE(std::filesystem::is_empty(out.path())) << c.message;
  }
}

using Json = nlohmann::json;

// Malformed JSON makes parse throw, which fails the calling test.
Json read_json(const std::string& path) { return Json::parse(read_file(path)); }

// A gap of 1,000 records in R2: every other pair is written as in the run without the gap, and
// the statistics count the 1,000 R1 records as unmated.
TEST(RunStats, AGapInR2CostsOnlyItsPairs) {
  TempDir in;
  std::string r1, r2_gap, kept_r1, kept_r2;
  for (int i = 0; i < 3000; ++i) {
    std::string tag;
    // Writes i + 1 in base 4 with the letters ACGT, lowest digit first: i = 5 gives 6, so "GC".
    // Starting from i + 1 keeps the tag of read 0 from being empty. Each read has its own tag, so
    // a wrong mate would show in the files.
    for (int v = i + 1; v > 0; v /= 4) tag.push_back("ACGT"[v % 4]);
    const std::string id = "@q" + std::to_string(i);
    const std::string a = fq(id + "/1", F1 + ins + tag), b = fq(id + "/2", R1p + ins + tag);
    r1 += a;
    // R2 lacks reads 1000 to 1999. The expected output is built from the same condition, with bare
    // IDs and in input order.
    if (i < 1000 || i >= 2000) {
      r2_gap += b;
      kept_r1 += fq(id, F1 + ins + tag);
      kept_r2 += fq(id, R1p + ins + tag);
    }
  }
  write_file(in / "R1.fastq", r1);
  write_file(in / "R2.fastq", r2_gap);
  TempDir out;
  const auto got = run({SORTAPLEX_BIN, "-p", data("run/primers.txt"), "-1", in / "R1.fastq", "-2",
                        in / "R2.fastq", "-o", out.path().string(), "--sample", "S7", "-t", "2",
                        "--stats", in / "stats.json"});
  EXPECT_EQ(got.status, 1);  // records without a mate fail the run, once everything is written
  // The warning belongs to two records that both lack a mate. Here just one side has a gap, so
  // pairing must find its place again without it.
  EXPECT_EQ(got.out.find("WARNING"), std::string::npos);
  EXPECT_EQ(read_file(out / "L1/S7.R1.fastq"), kept_r1);
  EXPECT_EQ(read_file(out / "L1/S7.R2.fastq"), kept_r2);
  const Json json = read_json(in / "stats.json");
  // "complete" is true although the exit status is 1: unmated records fail the run, but do not cut
  // it short.
  EXPECT_EQ(json["complete"], true);
  EXPECT_EQ(json["pairs"], 2000);
  EXPECT_EQ(json["inputs"][0]["unmated"], 1000);
  EXPECT_EQ(json["inputs"][0]["records"], 3000);
  EXPECT_EQ(json["inputs"][1]["unmated"], 0);
  EXPECT_EQ(json["samples"], Json({{"S7", 2000}}));
}

// Counts the rows of the summary file independently and holds the statistics against them, so the
// two reports of one run cannot drift apart.
TEST(RunStats, TheCraftedRunsCountsMatchItsMessagesAndSummary) {
  TempDir out, stats_dir;
  const std::string stats = stats_dir / "stats.json";
  auto args = arguments(Inputs{}, out.path().string());
  args.insert(args.end(), {"--stats", stats, "-t", "2"});
  const auto got = run(args);
  ASSERT_EQ(got.status, crafted_run_status) << got.err;
  const Json json = read_json(stats);
  EXPECT_EQ(json["program"], "Sortaplex");
  EXPECT_TRUE(json["version"].is_string() && !json["version"].get<std::string>().empty());
  EXPECT_EQ(json["complete"], true);
  EXPECT_EQ(json["pairs"], 12);
  // The summary's own counts: per sample, with a locus, with a sample.
  std::map<std::string, int> per_sample = {{"S1", 0}, {"S2", 0}, {"S3", 0}, {"S4", 0}};
  int with_locus = 0;
  int with_sample = 0;
  std::istringstream rows(read_file(out / "Assigned_Summary.txt"));
  // Stops at the line of totals, which starts with "total" and is not a pair.
  for (std::string row; std::getline(rows, row) && row.rfind("total", 0) != 0;) {
    std::vector<std::string> fields;
    std::istringstream line(row);
    for (std::string f; std::getline(line, f, '\t');) fields.push_back(f);
    // getline gives no field after a final tab: "@p2" with four tabs yields four fields, not five.
    // Filling up to five makes the missing locus an empty string, so fields[4] can be read.
    fields.resize(5);
    with_locus += !fields[4].empty();
    with_sample += !fields[3].empty();
    // A sample name not among the four would be added to the map here and so break the comparison
    // below.
    if (!fields[3].empty()) ++per_sample[fields[3]];
  }
  EXPECT_EQ(json["with_locus"], with_locus);
  EXPECT_EQ(json["with_sample"], with_sample);
  // The map began with four zeros, so a sample that got no pair must still be listed, with 0.
  EXPECT_EQ(json["samples"], Json(per_sample));
  // R1: 14 records, one damaged, one without a mate; R2: two without a mate.
  ASSERT_EQ(json["inputs"].size(), 2U);
  // "records" leaves damaged ones out: 13 read well and 1 damaged make the 14 in the file. Unmated
  // records are among the 13.
  EXPECT_EQ(json["inputs"][0],
            Json({{"file", Inputs{}.r1}, {"records", 13}, {"damaged", 1}, {"unmated", 1}}));
  EXPECT_EQ(json["inputs"][1],
            Json({{"file", Inputs{}.r2}, {"records", 14}, {"damaged", 0}, {"unmated", 2}}));
  // No partly written statistics file may stay beside the finished one.
  EXPECT_FALSE(std::filesystem::exists(stats + ".part"));
}

TEST(RunStats, SingleEndNamesNeedingEscapesAndFailedRuns) {
  TempDir in, stats_dir;
  write_file(in / "R1.fastq", SampleReads{}.r1);
  // The blocks below share this path and depend on their order: the last one needs the file that
  // the one before it wrote.
  const std::string stats = stats_dir / "stats.json";
  {
    TempDir out;
    // The name is S "7"\x. Quotes and the backslash must be escaped inside JSON, but reach the
    // file name unchanged, as checked at the end of this block.
    const std::string name = "S \"7\"\\x";
    const auto got = run({SORTAPLEX_BIN, "-p", data("run/primers.txt"), "-1", in / "R1.fastq", "-o",
                          out.path().string(), "--sample", name, "--stats", stats, "-D"});
    ASSERT_EQ(got.status, 0) << got.err;
    const Json json = read_json(stats);
    EXPECT_EQ(json["complete"], true);
    EXPECT_EQ(json["single_end"], true);
    EXPECT_EQ(json["pairs"], 4);
    EXPECT_EQ(json["with_locus"], 3);
    EXPECT_EQ(json["with_sample"], 3);
    // The RF read @p1 is left out of the files because of -D, yet it still counts in with_locus,
    // with_sample and the sample's 3.
    EXPECT_EQ(json["rf_left_out"], 1);
    EXPECT_EQ(json["samples"], Json({{name, 3}}));
    // Json::array states that the outer list is an array, here with one object, as single-end runs
    // have one input.
    EXPECT_EQ(
        json["inputs"],
        Json::array({{{"file", in / "R1.fastq"}, {"records", 4}, {"damaged", 0}, {"unmated", 0}}}));
    EXPECT_TRUE(std::filesystem::exists(out / ("L1/" + name + ".R1.fastq")));
  }
  {
    // Nothing to read: the statistics say so, and are not complete.
    write_file(in / "empty.fastq", "");
    TempDir out;
    // An empty input fails the run, but the statistics are still written, with the sample at 0.
    const auto got = run({SORTAPLEX_BIN, "-p", data("run/primers.txt"), "-1", in / "empty.fastq",
                          "-o", out.path().string(), "--sample", "S7", "--stats", stats});
    EXPECT_EQ(got.status, 1);
    const Json json = read_json(stats);
    EXPECT_EQ(json["complete"], false);
    EXPECT_EQ(json["pairs"], 0);
    EXPECT_EQ(json["samples"], Json({{"S7", 0}}));
  }
  {
    // A run refused at the start leaves no statistics, not the earlier run's.
    TempDir out;
    // This file in the output folder makes the program refuse to start.
    write_file(out / ".sortaplex_run_in_progress", "");
    const auto got = run({SORTAPLEX_BIN, "-p", data("run/primers.txt"), "-1", in / "R1.fastq", "-o",
                          out.path().string(), "--sample", "S7", "--stats", stats});
    EXPECT_EQ(got.status, 1);
    // The path still held the statistics of the empty run above. They must be removed, or a reader
    // would take them for the result of this run.
    EXPECT_FALSE(std::filesystem::exists(stats));
  }
}

}  // namespace

// Tandora --model --primers: loci found by their primers and measured between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "model_fixtures.h"
#include "test_support.h"
#include "toolkit/sequence.h"

namespace {

using model_fixtures::repeat;
using test_support::TempDir;

const std::string kForward = "GTCAGTCCGATGCATTGC";
const std::string kReverse = "CAGGTTCAGCTGAACGTA";
const std::string kLeft = "TTGACCGTAGGCATCTGA";
const std::string kRight = "GTCCAGTACTGGTACCGT";
// A second product of the same primers, with flanks of its own.
const std::string kLeft2 = "CATGGTTACCAGTAGCAT";
const std::string kRight2 = "AGCTTCGGATACCAGGTT";

std::string reverse_rc() {
  std::string out;
  toolkit::reverse_seq_into(kReverse, out);
  return out;
}
// The amplicon: 36 bases of primers, 36 of flanks and the repeat.
std::string amplicon(int units) {
  return kForward + kLeft + repeat("AC", units) + kRight + reverse_rc();
}
std::string paralog(int units) {
  return kForward + kLeft2 + repeat("AG", units) + kRight2 + reverse_rc();
}

// A second product whose flanks differ from the locus's at a few bases only, none of them next to
// the primers: five differing bases over the two flanks.
std::string near_paralog(int units) {
  std::string left = kLeft, right = kRight;
  left[9] = 'A', left[12] = 'G', left[15] = 'C';
  right[3] = 'T', right[6] = 'A';
  return kForward + left + repeat("AG", units) + right + reverse_rc();
}

// Rows of a table keyed by the given columns, with the header.
std::map<std::string, std::map<std::string, std::string>> rows_of(
    const std::string& text, const std::vector<std::string>& key) {
  std::map<std::string, std::map<std::string, std::string>> out;
  std::vector<std::string> header;
  for (const std::string& line : test_support::split(text, '\n')) {
    const std::vector<std::string> fields = test_support::split(line, '\t');
    if (header.empty()) {
      header = fields;
      continue;
    }
    std::map<std::string, std::string> row;
    for (std::size_t i = 0; i < fields.size() && i < header.size(); ++i) row[header[i]] = fields[i];
    std::string k;
    for (const std::string& column : key) k += row[column] + "/";
    out[k] = row;
  }
  return out;
}

struct Run {
  TempDir dir;
  test_support::RunResult result;
};

void write_samples(TempDir& t,
                   const std::map<std::string, std::vector<std::pair<std::string, int>>>& samples) {
  std::string list;
  int id = 0;
  for (const auto& [name, reads] : samples) {
    std::string fastq;
    for (const auto& [seq, copies] : reads)
      for (int i = 0; i < copies; ++i)
        fastq += "@r" + std::to_string(++id) + "\n" + seq + "\n+\n" + std::string(seq.size(), 'I') +
                 "\n";
    test_support::write_file(t / (name + ".fastq"), fastq);
    list += name + "\t" + t / (name + ".fastq") + "\n";
  }
  test_support::write_file(t / "samples.txt", list);
}

TEST(PrimerMode, MeasuresBetweenThePrimersAndSortsTheProducts) {
  const std::string dimer = kForward + reverse_rc();
  // Reads of an allele too long for them: they end inside the right flank.
  const std::string cut = amplicon(40).substr(0, 110);
  // Reads that end in the right flank, 14 bases past the repeat: measured by the flank.
  const std::string flank_end = amplicon(30).substr(0, 18 + 18 + 60 + 14);
  TempDir t;
  write_samples(t, {{"S1", {{amplicon(10), 30}, {paralog(8), 10}, {near_paralog(10), 12}}},
                    {"S2", {{amplicon(3), 20}, {amplicon(10), 20}, {paralog(8), 10}}},
                    {"S3", {{amplicon(12), 30}, {paralog(8), 10}, {near_paralog(10), 12}}},
                    {"S4", {{amplicon(3), 30}, {paralog(8), 10}, {near_paralog(10), 12}}},
                    {"S5", {{amplicon(10), 25}, {dimer, 40}, {paralog(8), 10}}},
                    {"S6", {{amplicon(10), 15}, {cut, 20}}},
                    {"S7", {{flank_end, 25}}}});
  test_support::write_file(t / "primers.txt", "P1 " + kForward + "\t" + kReverse + "\n");
  const test_support::RunResult r =
      test_support::run({TANDORA_BIN, "-f", t / "samples.txt", "-o", t.path().string(), "-d", "10",
                         "--model", "--primers", t / "primers.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto calls = rows_of(test_support::read_file(t / "Calls.tsv"), {"locus", "sample"});
  // (AC)3 is too short for the repeat scan and still an allele: 72 + 6 bases.
  for (const auto& [key, want] : std::map<std::string, std::pair<std::string, std::string>>{
           {"P1/S1/", {"92", "92"}},
           {"P1/S2/", {"78", "92"}},
           {"P1/S3/", {"96", "96"}},
           {"P1/S4/", {"78", "78"}},
           {"P1/S5/", {"92", "92"}},
           {"P1.2/S1/", {"88", "88"}},
           {"P1/S7/", {"132", "132"}},
           // As long as the locus's (AC)10, and not taken for it.
           {"P1.3/S1/", {"92", "92"}}}) {
    auto& row = calls[key];
    EXPECT_EQ(row["call"], "called") << key << " " << row["quality"];
    EXPECT_EQ(row["allele1"] + " " + row["allele2"], want.first + " " + want.second) << key;
  }
  // Most of S6's reads end before the reverse primer: not called short.
  EXPECT_NE(calls["P1/S6/"]["call"], "called");
  EXPECT_NE(calls["P1/S6/"]["flags"].find("long_allele"), std::string::npos);

  auto loci = rows_of(test_support::read_file(t / "Loci.tsv"), {"locus"});
  EXPECT_EQ(loci["P1/"]["product"], "locus");
  EXPECT_EQ(loci["P1/"]["short_products"], "40");
  EXPECT_EQ(loci["P1/"]["censored_reads"], "20");
  EXPECT_EQ(loci["P1/"]["unit"], "2");
  EXPECT_EQ(loci["P1.2/"]["product"], "second_product_of:P1");
  EXPECT_NE(loci["P1/"]["stack"], loci["P1.2/"]["stack"]);
  EXPECT_EQ(loci["P1.3/"]["product"], "second_product_of:P1");
  EXPECT_EQ(loci["P1/"]["measured_between"], "primers");
}

// A second product of the same primers whose alleles run past the reads, its left flank three
// bases from the locus's in every sample, is another product: its reads do not count as the
// locus's censored ones, which would leave every sample uncalled as carrying a long allele.
TEST(PrimerMode, ASecondProductPastTheReadsIsNotTheLocusLongAllele) {
  const std::string long_paralog = near_paralog(40).substr(0, 100);  // ends inside its repeat
  TempDir t;
  write_samples(t, {{"S1", {{amplicon(10), 30}, {long_paralog, 15}}},
                    {"S2", {{amplicon(10), 30}, {long_paralog, 15}}},
                    {"S3", {{amplicon(12), 30}, {long_paralog, 15}}},
                    {"S4", {{amplicon(12), 30}, {long_paralog, 15}}}});
  test_support::write_file(t / "primers.txt", "P1 " + kForward + "\t" + kReverse + "\n");
  const test_support::RunResult r =
      test_support::run({TANDORA_BIN, "-f", t / "samples.txt", "-o", t.path().string(), "-d", "10",
                         "--model", "--primers", t / "primers.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto loci = rows_of(test_support::read_file(t / "Loci.tsv"), {"locus"});
  EXPECT_EQ(loci["P1/"]["censored_reads"], "0");
  EXPECT_EQ(loci["P1/"]["other_products"], "60");
  auto calls = rows_of(test_support::read_file(t / "Calls.tsv"), {"locus", "sample"});
  for (const auto& [key, want] : std::map<std::string, std::string>{
           {"P1/S1/", "92 92"}, {"P1/S2/", "92 92"}, {"P1/S3/", "96 96"}, {"P1/S4/", "96 96"}}) {
    EXPECT_EQ(calls[key]["call"], "called") << key << " " << calls[key]["flags"];
    EXPECT_EQ(calls[key]["allele1"] + " " + calls[key]["allele2"], want) << key;
  }
}

// Reads shorter than the amplicon never reach the reverse primer: the locus keeps the primer
// table's name and is measured between anchors in its flanks instead, as without the table.
TEST(PrimerMode, ReadsShorterThanTheAmpliconAreMeasuredBetweenAnchors) {
  // The forward primer, the left flank, the repeat and the right flank: no reverse primer.
  auto cut = [](int units) { return amplicon(units).substr(0, 18 + 18 + 2 * units + 18); };
  TempDir t;
  write_samples(
      t, {{"S1", {{cut(10), 30}}}, {"S2", {{cut(8), 20}, {cut(12), 20}}}, {"S3", {{cut(12), 30}}}});
  test_support::write_file(t / "primers.txt", "P1 " + kForward + "\t" + kReverse + "\n");
  const test_support::RunResult r =
      test_support::run({TANDORA_BIN, "-f", t / "samples.txt", "-o", t.path().string(), "-d", "10",
                         "--model", "--primers", t / "primers.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto loci = rows_of(test_support::read_file(t / "Loci.tsv"), {"locus"});
  ASSERT_EQ(loci.count("P1/"), 1u) << test_support::read_file(t / "Loci.tsv");
  EXPECT_EQ(loci["P1/"]["product"], "locus");
  EXPECT_EQ(loci["P1/"]["measured_between"], "anchors");
  auto calls = rows_of(test_support::read_file(t / "Calls.tsv"), {"locus", "sample"});
  for (const auto& [key, want] : std::map<std::string, std::string>{
           {"P1/S1/", "20 20"}, {"P1/S2/", "16 24"}, {"P1/S3/", "24 24"}}) {
    EXPECT_EQ(calls[key]["call"], "called") << key;
    EXPECT_EQ(calls[key]["allele1"] + " " + calls[key]["allele2"], want) << key;
  }
}

// Without a primer table a read whose repeat runs on past its end, or ends too near it for the
// right flank's anchor, does not measure its allele either: a sample with many such reads is
// flagged, not called short.
TEST(PrimerMode, WithoutPrimersReadsEndingInTheirRepeatAreCensored) {
  const std::string in_repeat = amplicon(40).substr(0, 110);
  const std::string in_flank = amplicon(40).substr(0, 18 + 18 + 80 + 5);
  TempDir t;
  write_samples(t, {{"S1", {{amplicon(10), 30}}},
                    {"S2", {{amplicon(12), 30}}},
                    {"S3", {{amplicon(10), 15}, {in_repeat, 10}, {in_flank, 10}}}});
  const test_support::RunResult r = test_support::run(
      {TANDORA_BIN, "-f", t / "samples.txt", "-o", t.path().string(), "-d", "10", "--model"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto loci = rows_of(test_support::read_file(t / "Loci.tsv"), {"product"});
  EXPECT_EQ(loci["./"]["censored_reads"], "20") << test_support::read_file(t / "Loci.tsv");
  auto calls = rows_of(test_support::read_file(t / "Calls.tsv"), {"sample"});
  EXPECT_EQ(calls["S1/"]["allele1"] + " " + calls["S1/"]["allele2"], "20 20");
  EXPECT_EQ(calls["S1/"]["call"], "called");
  EXPECT_NE(calls["S3/"]["call"], "called");
  EXPECT_NE(calls["S3/"]["flags"].find("long_allele"), std::string::npos);
}

// Without a primer table, reads without a repeat hit join the locus whose reads start like them
// (a short allele, or primer dimers counted apart), and a second product that starts like the
// locus but has flanks of its own is a locus of its own.
TEST(PrimerMode, WithoutPrimersProductsAreSortedByTheirFirstBasesAndFlanks) {
  TempDir t;
  const std::string dimer = kForward + reverse_rc();
  write_samples(
      t, {{"S1", {{amplicon(10), 30}, {paralog(8), 15}, {near_paralog(10), 12}}},
          {"S2", {{amplicon(3), 20}, {amplicon(10), 20}, {paralog(8), 15}}},
          {"S3", {{amplicon(12), 30}, {dimer, 12}, {paralog(6), 15}, {near_paralog(10), 12}}},
          {"S4", {{amplicon(3), 30}, {paralog(8), 15}, {near_paralog(10), 12}}}});
  const test_support::RunResult r = test_support::run(
      {TANDORA_BIN, "-f", t / "samples.txt", "-o", t.path().string(), "-d", "10", "--model"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Keyed by their reads: the locus (130), a second product of other flanks (60) and one whose
  // flanks differ at five bases (36), as long as the locus's (AC)10.
  auto loci = rows_of(test_support::read_file(t / "Loci.tsv"), {"reads"});
  ASSERT_EQ(loci.size(), 3u) << test_support::read_file(t / "Loci.tsv");
  const std::string main = loci["130/"]["stack"];
  auto& second = loci["60/"];
  EXPECT_EQ(loci["130/"]["product"], ".");
  EXPECT_EQ(loci["36/"]["product"], "second_product_of:" + main);
  EXPECT_EQ(loci["130/"]["short_products"], "12");
  auto calls = rows_of(test_support::read_file(t / "Calls.tsv"), {"stack", "sample"});
  for (const auto& [key, want] : std::map<std::string, std::string>{
           {main + "/S1/", "20 20"},
           {main + "/S2/", "6 20"},
           {main + "/S3/", "24 24"},
           {main + "/S4/", "6 6"},
           // The paralog's right flank starts with AG: its repeat is (AG)9.
           {second["stack"] + "/S1/", "18 18"},
           {second["stack"] + "/S2/", "18 18"}}) {
    EXPECT_EQ(calls[key]["call"], "called") << key;
    EXPECT_EQ(calls[key]["allele1"] + " " + calls[key]["allele2"], want) << key;
  }
}

// Reads that start with no forward primer of the table are left out, and the run says how many;
// with a table that is not the run's, as a warning.
TEST(PrimerMode, ReadsWithoutAForwardPrimerAreCounted) {
  TempDir t;
  write_samples(t, {{"S1", {{amplicon(10), 30}, {kLeft + repeat("AC", 10) + kRight, 2}}},
                    {"S2", {{amplicon(12), 28}}}});
  for (const auto& [forward, line] : std::vector<std::pair<std::string, std::string>>{
           {kForward,
            "2 of 60 reads (3.3 %) start with no forward primer of the primer table and "
            "are left out\n"},
           {kLeft2,
            "warning: 60 of 60 reads (100.0 %) start with no forward primer of the primer "
            "table and are left out\n"}}) {
    test_support::write_file(t / "primers.txt", "P1 " + forward + "\t" + kReverse + "\n");
    const test_support::RunResult r =
        test_support::run({TANDORA_BIN, "-f", t / "samples.txt", "-o", t.path().string(), "-d",
                           "10", "--model", "--primers", t / "primers.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
  }
}

TEST(PrimerMode, PrimerTableNeedsTheModelAndPrimers) {
  TempDir t;
  test_support::write_file(t / "samples.txt", "");
  test_support::write_file(t / "good.txt", "P1 ACGT ACGA\n");
  test_support::write_file(t / "bad.txt", "P1 ACGT ACGA\nP2 ACGX TTTT\n");
  test_support::write_file(t / "short.txt", "P1 ACGT ACGA P2 ACGT\n");
  for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--primers", t / "good.txt"}, "--primers applies only with --model\n"},
           {{"--model", "--primers", t / "bad.txt"},
            "invalid forward primer \"ACGX\" of locus \"P2\" in " + t / "bad.txt" +
                ", line 2: not a nucleotide sequence\n"},
           {{"--model", "--primers", t / "missing.txt"},
            "cannot read primer table " + t / "missing.txt" + ": No such file or directory\n"},
           {{"--model", "--primers", t / "short.txt"},
            "incomplete entry \"P2\" in " + t / "short.txt" +
                ", line 1: a locus needs a name and two primers\n"}}) {
    std::vector<std::string> argv = {TANDORA_BIN, "-f", t / "samples.txt", "-o", t.path().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const test_support::RunResult r = test_support::run(argv);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, message);
  }
}

}  // namespace

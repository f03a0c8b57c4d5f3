// Tandora --model end to end on a small designed fixture: one locus with an invariant repeat in
// its right flank, one compound locus whose second block is sometimes too short for the scan.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "model_fixtures.h"
#include "test_support.h"

namespace {

using model_fixtures::repeat;
using test_support::TempDir;

// Locus A: (AC)n with AATCG x3 eight bases into its right flank.
const std::string kPrimerA = "GTCAGTCCGATGCATTGC";
// Only the last 18 of these 30 bases are checked in the tables; changing them changes the expected
// left flank in Loci.tsv and the sequences in Calls.tsv.
const std::string kLeftA = "TTGACCGTAGGCATCTGAATCGCTAGCTTG";
// The expected right flank is the first 19 bases, which end two bases into the third AATCG. The
// invariant repeat therefore falls in the flank and must not add to an allele's length.
const std::string kRightA = "GTCCAGTAATCGAATCGAATCGCTGGTACCGTTGACAGTCATGCCA";
// Locus B: (AC)8(AG)m.
const std::string kPrimerB = "CAGGTTCAGCTGAACGTA";
const std::string kLeftB = "GGCTTAGCCATGTCAGATCCTGCATAGTCG";
// Starts with T, so the flank cannot lengthen the AG block before it and the expected lengths stay
// exact.
const std::string kRightB = "TTCCGATCGGTCATGTACAGCTTAGGCATTCGAA";

// Takes the allele's length in bases, not units, so the argument equals the expected call. It must
// be even: 21 would give the same read as 20.
std::string locus_a(int bases) { return kPrimerA + kLeftA + repeat("AC", bases / 2) + kRightA; }
// Takes AG units, unlike locus_a. The AC block is fixed at 16 bases, so the expected allele is 16
// + 2 * ag_units: 3 units give 22 and 7 give 30.
std::string locus_b(int ag_units) {
  return kPrimerB + kLeftB + repeat("AC", 8) + repeat("AG", ag_units) + kRightB;
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> split_lines(const std::string& text) {
  return test_support::split(text, '\n');
}
std::vector<std::string> split_tabs(const std::string& text) {
  return test_support::split(text, '\t');
}

struct SampleReads {
  std::string name;
  std::vector<std::pair<std::string, int>> reads;  // sequence, copies
};

TEST(ModelMode, CallsLociMeasuredBetweenTheirFlanks) {
  // S1 to S4 have reads of locus A only and S5 to S7 of locus B only, so each locus also has
  // samples without reads. The smaller counts two bases below an allele, such as S1's 6 reads of
  // 18, imitate stutter and must not be called. S4 has 5 reads, under the depth of 10 given with
  // -d.
  const std::vector<SampleReads> samples = {
      {"S1", {{locus_a(20), 40}, {locus_a(18), 6}}},
      {"S2", {{locus_a(22), 22}, {locus_a(20), 24}, {locus_a(18), 4}}},
      {"S3", {{locus_a(18), 12}, {locus_a(24), 36}, {locus_a(22), 5}}},
      {"S4", {{locus_a(20), 5}}},
      {"S5", {{locus_b(3), 30}}},
      {"S6", {{locus_b(3), 15}, {locus_b(7), 15}}},
      {"S7", {{locus_b(7), 30}}},
  };
  TempDir t;
  std::string list;
  // Runs on across the samples, so read names are unique in the whole run.
  int id = 0;
  for (const SampleReads& s : samples) {
    std::string fastq;
    for (const auto& [seq, copies] : s.reads)
      for (int i = 0; i < copies; ++i)
        fastq += "@r" + std::to_string(++id) + "\n" + seq + "\n+\n" + std::string(seq.size(), 'I') +
                 "\n";
    test_support::write_file(t / (s.name + ".fastq"), fastq);
    list += s.name + "\t" + t / (s.name + ".fastq") + "\n";
  }
  test_support::write_file(t / "samples.txt", list);
  const test_support::RunResult r = test_support::run(
      {TANDORA_BIN, "-f", t / "samples.txt", "-o", t.path().string(), "-d", "10", "--model"});
  ASSERT_EQ(r.status, 0) << r.err;

  // Locus B's region is (AC)8 and its AG block: 22 and 30 bases, although the scan finds no
  // repeat in AGAGAG.
  std::string expected = "stack\tsamples\tallel1\tallele2\n";
  const std::map<std::string, std::pair<std::string, std::string>> a = {
      {"S1", {"20", "20"}}, {"S2", {"20", "22"}}, {"S3", {"18", "24"}}};
  const std::map<std::string, std::pair<std::string, std::string>> b = {
      {"S5", {"22", "22"}}, {"S6", {"22", "30"}}, {"S7", {"30", "30"}}};
  // Locus A takes stacks 0 and 1 and is listed under 0, which leaves 2 for locus B. Rows go by
  // locus and then in the order of the sample list; a sample missing from the map, such as S4 with
  // too few reads, is expected as 0 and 0.
  for (const auto& [stack, calls] : {std::pair{"0", a}, std::pair{"2", b}})
    for (const SampleReads& s : samples) {
      const auto found = calls.find(s.name);
      expected +=
          std::string(stack) + "\t" + s.name + "\t" +
          (found == calls.end() ? "0\t0" : found->second.first + "\t" + found->second.second) +
          "\n";
    }
  // Compares the whole text, so an extra row or another order fails too.
  EXPECT_EQ(test_support::read_file(t / "Genotype.txt"), expected);

  const std::string loci = test_support::read_file(t / "Loci.tsv");
  const std::string flanks_a =
      "0\t0,1\tAC\t" + (kPrimerA + kLeftA).substr(30) + "\t" + kRightA.substr(0, 19) + "\t";
  // The newline in front ties the match to the start of a row, and the tab that ends flanks_a
  // keeps a longer right flank from matching.
  EXPECT_NE(loci.find("\n" + flanks_a), std::string::npos) << loci;

  // Calls.tsv: reads of each allele, depth, status, flags and the sequences shown.
  std::map<std::string, std::vector<std::string>> rows;
  std::vector<std::string> header;
  for (const std::string& line : split_lines(test_support::read_file(t / "Calls.tsv"))) {
    std::vector<std::string> fields = split_tabs(line);
    if (header.empty())
      header = fields;
    else
      rows[fields[0] + "/" + fields[1]] = fields;
  }
  EXPECT_EQ(header, (std::vector<std::string>{"stack", "sample", "allele1", "allele2", "reads1",
                                              "reads2", "depth", "quality", "call", "flags",
                                              "sequence1", "sequence2", "locus"}));
  // Calls.tsv shows 18 bases of flank in lower case around the repeat in upper case.
  const std::string left_shown = kLeftA.substr(kLeftA.size() - 18);
  const std::string right_shown = "tccagtaatcgaatcgaat";  // after the margin base
  // The fields compared below. Quality is left out, so this test sets no expectation on its value.
  struct Row {
    std::string key, reads1, reads2, depth, call, flags, sequence2;
  };
  // S3's depth of 53 is 12 + 36 + 5: the 5 reads of 22 bases count towards depth but belong to
  // neither allele. S4's two alleles are the same, so both columns give the same 5 reads, and its
  // sequence is shown although it is not called. S5 has no reads of locus A and still gets a row,
  // with zeros and a dot.
  for (const Row& want : std::vector<Row>{
           {"0/S3", "12", "36", "53", "called", ".",
            lower(left_shown) + repeat("AC", 12) + "g" + right_shown.substr(0, 18)},
           {"0/S4", "5", "5", "5", "low_depth", "low_depth",
            lower(left_shown) + repeat("AC", 10) + "g" + right_shown.substr(0, 18)},
           {"0/S5", "0", "0", "0", "low_depth", "low_depth", "."},
       }) {
    const std::vector<std::string>& got = rows[want.key];
    // Looking up a missing key adds an empty row, so this check must come before the fields are
    // indexed.
    ASSERT_EQ(got.size(), header.size()) << want.key;
    EXPECT_EQ((std::vector<std::string>{got[4], got[5], got[6], got[8], got[9], got[11]}),
              (std::vector<std::string>{want.reads1, want.reads2, want.depth, want.call, want.flags,
                                        want.sequence2}))
        << want.key;
  }
}

TEST(ModelMode, SameTablesOnAnyNumberOfThreads) {
  TempDir t;
  const std::string sim = t / "sim";
  ASSERT_EQ(test_support::run(
                {AMPSIM_BIN, "-o", sim, "-s", "2", "-n", "3000", "-l", "6", "-f", "2", "-r", "4"})
                .status,
            0);
  // Tables of the one-thread run, by file name. That run has to come first in the loop, as the
  // other is compared with it.
  std::map<std::string, std::string> first;
  // Both runs read the same simulated sample list and write to directories of their own, so only
  // the number of threads differs.
  for (const std::string threads : {"1", "3"}) {
    const std::string out = t / ("t" + threads);
    std::filesystem::create_directories(out);
    const auto r = test_support::run({TANDORA_BIN, "-f", sim + "/sample_list.txt", "-o", out, "-d",
                                      "5", "-t", threads, "--model"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* table : {"Genotype.txt", "Calls.tsv", "Loci.tsv"}) {
      const std::string text = test_support::read_file(out + "/" + table);
      if (threads == "1")
        first[table] = text;
      else
        EXPECT_EQ(text, first[table]) << table;
    }
  }
}

TEST(ModelMode, MinQualityNeedsTheModelAndANumber) {
  TempDir t;
  // An empty list is enough, since each run is expected to stop at its options.
  test_support::write_file(t / "samples.txt", "");
  // The first case gives a valid number without --model. The other two give the model with a value
  // that is no number and with one below the range, and both expect the same wording.
  for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--min-quality", "20"}, "--min-quality applies only with --model\n"},
           {{"--model", "--min-quality", "x"},
            "invalid value \"x\" for option --min-quality: not a number from 0 to 99\n"},
           {{"--model", "--min-quality", "-1"},
            "invalid value \"-1\" for option --min-quality: not a number from 0 to 99\n"}}) {
    std::vector<std::string> argv = {TANDORA_BIN, "-f", t / "samples.txt", "-o", t.path().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const test_support::RunResult r = test_support::run(argv);
    EXPECT_EQ(r.status, 1);
    // Compares all of standard error, so the message must be the only one.
    EXPECT_EQ(r.err, message);
  }
}

}  // namespace

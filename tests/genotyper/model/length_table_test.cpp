// Lengths.tsv of Tandora --model: the reads the calls were made from, per locus, sample and
// length, in the unit of Calls.tsv's alleles.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using test_support::TempDir;

std::vector<std::vector<std::string>> rows_of(const std::string& text) {
  std::vector<std::vector<std::string>> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    out.push_back(fields);
  }
  return out;
}

// A simulated run with a second product of the same primers at some loci, through Tandora with
// and without its primer table: each cell's rows add up to its depth in Calls.tsv, every called
// allele is among its lengths, and the locus column is Calls.tsv's.
TEST(LengthTable, HoldsTheReadsOfEveryCallInItsAllelesUnit) {
  TempDir t;
  const std::string sim = t / "sim";
  ASSERT_EQ(test_support::run({AMPSIM_BIN, "-o", sim, "-s", "3", "-n", "4000", "-l", "4", "-f", "2",
                               "-r", "4", "-L", "250", "--paralog", "0.5"})
                .status,
            0);
  for (const bool primers : {true, false}) {
    const std::string out = t / (primers ? "primers" : "plain");
    std::filesystem::create_directories(out);
    std::vector<std::string> argv = {
        TANDORA_BIN, "-f", sim + "/sample_list.txt", "-o", out, "-d", "5", "--model"};
    if (primers) argv.insert(argv.end(), {"--primers", sim + "/primers.txt"});
    const test_support::RunResult r = test_support::run(argv);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lengths = rows_of(test_support::read_file(out + "/Lengths.tsv"));
    ASSERT_FALSE(lengths.empty());
    EXPECT_EQ(lengths[0],
              (std::vector<std::string>{"stack", "locus", "sample", "length", "reads"}));
    std::map<std::string, std::int64_t> depth;          // stack/sample -> reads
    std::map<std::string, std::set<std::string>> seen;  // stack/sample -> lengths
    std::set<std::string> loci;
    for (std::size_t i = 1; i < lengths.size(); ++i) {
      const std::vector<std::string>& row = lengths[i];
      ASSERT_EQ(row.size(), 5u);
      ASSERT_GT(std::stoll(row[4]), 0);
      depth[row[0] + "/" + row[2]] += std::stoll(row[4]);
      EXPECT_TRUE(seen[row[0] + "/" + row[2]].insert(row[3]).second) << "length listed twice";
      loci.insert(row[0] + "/" + row[1]);
    }
    const auto calls = rows_of(test_support::read_file(out + "/Calls.tsv"));
    std::size_t called = 0;
    std::set<std::string> call_loci;
    for (std::size_t i = 1; i < calls.size(); ++i) {
      const std::vector<std::string>& row = calls[i];
      const std::string key = row[0] + "/" + row[1];
      EXPECT_EQ(depth[key], std::stoll(row[6])) << key;
      call_loci.insert(row[0] + "/" + row[12]);
      if (row[8] != "called") continue;
      ++called;
      EXPECT_TRUE(seen[key].count(row[2]) && seen[key].count(row[3])) << key;
    }
    EXPECT_GT(called, 20u);
    EXPECT_EQ(loci, call_loci);
    // With the table the loci are named, second products too; without it none is.
    std::set<std::string> names;
    for (const std::string& l : loci) names.insert(l.substr(l.find('/') + 1));
    if (primers)
      EXPECT_TRUE(names.count("SSR01") && names.count("SSR02.2")) << *names.begin();
    else
      EXPECT_EQ(names, std::set<std::string>{"."});
  }
}

TEST(LengthTable, OneThatCannotBeCreatedGoesToStandardOutputAndFailsTheRun) {
  TempDir t;
  const std::string sim = t / "sim";
  ASSERT_EQ(test_support::run(
                {AMPSIM_BIN, "-o", sim, "-s", "2", "-n", "600", "-l", "2", "-f", "2", "-r", "2"})
                .status,
            0);
  const std::string out = t / "out";
  std::filesystem::create_directories(out + "/Lengths.tsv");
  const test_support::RunResult r = test_support::run(
      {TANDORA_BIN, "-f", sim + "/sample_list.txt", "-o", out, "-d", "5", "--model"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Can not create output file, the results will output to stdout: " + out +
                       "/Lengths.tsv: Is a directory\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("stack\tlocus\tsample\tlength\treads\n"), std::string::npos);
  for (const char* table : {"Genotype.txt", "Calls.tsv", "Loci.tsv"})
    EXPECT_TRUE(std::filesystem::is_regular_file(out + "/" + table)) << table;
}

}  // namespace

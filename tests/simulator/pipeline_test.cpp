// The example pipeline (scripts/example.sh: Sortaplex, gathering, Tandora, report) on a tiny
// simulated run, checked against the run's truth.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ampsim_run.h"
#include "test_support.h"

using namespace ampsim_test;
using test_support::TempDir;

namespace {

std::map<std::string, double> summary_of(const std::string& path) {
  std::map<std::string, double> figure;
  for (const std::string& line : split(test_support::read_file(path), '\n')) {
    const auto f = split(line, '\t');
    figure[f.at(0)] = std::stod(f.at(1));
  }
  return figure;
}

TEST(Pipeline, TinyRunIsGenotypedAboveTheModelsFloor) {
  TempDir t;
  const std::string sim = t / "sim";
  // 24 samples x 4 loci, about 40 pairs per sample and locus.
  ASSERT_EQ(ampsim(sim, {"-s", "3", "-n", "4000", "-l", "4", "-f", "4", "-r", "6", "-z"}).status,
            0);
  const std::string build =
      std::filesystem::path(SORTAPLEX_BIN).parent_path().parent_path().string();
  const std::string out = t / "out";
  const test_support::RunResult r =
      test_support::run({"/bin/bash", std::string(PROJECT_SOURCE_DIR) + "/scripts/example.sh",
                         "--bin", build, "--run", sim, "--threads", "2", out});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string report = test_support::read_file(out + "/report.txt");
  EXPECT_NE(report.find("Demultiplexing (Sortaplex)"), std::string::npos);
  EXPECT_NE(report.find("Genotypes (Tandora)"), std::string::npos);
  EXPECT_NE(r.out.find(report), std::string::npos) << "the report is printed";

  const std::map<std::string, double> figure = summary_of(out + "/details/summary.tsv");
  ASSERT_EQ(figure.at("pairs"), 4000);
  // 2% of the pairs are off target and about 3% of each index is altered, mostly in one base,
  // which the chosen index settings still accept: nearly every pair gets its locus and sample,
  // and indexes 3 edits apart leave almost no pair with a wrong sample.
  EXPECT_GT(figure.at("locus_assigned") / figure.at("pairs"), 0.95);
  EXPECT_GT(figure.at("sample_assigned") / figure.at("locus_assigned"), 0.95);
  EXPECT_LT(figure.at("sample_wrong") / figure.at("sample_assigned"), 0.005);
  // Depth: ~40 pairs per sample and locus with a lognormal spread; the model calls a cell once
  // its genotype quality reaches 20, which most cells of that depth do.
  EXPECT_GT(figure.at("called") / figure.at("cells_with_reads"), 0.7);
  // The model's calls at quality 20 are wrong about once in a few hundred: 97 % leaves room for
  // chance on ~90 calls, while missized alleles or mixed-up samples would bring it far lower.
  EXPECT_GE(figure.at("concordant") / figure.at("called"), 0.97);
}

// The ratio rules on request: their calls go wrong where the longer allele of a heterozygote
// drew more reads. Tandora then accepts the shorter allele only with 60% of the longer's reads
// (80% when one dinucleotide unit apart); the shorter allele's share is drawn from 0.35-0.65, so
// about a fifth of heterozygotes fall short at ~40 reads, ~13% of calls (87-95% over seeds); 75%
// lies about four standard deviations below that.
TEST(Pipeline, RatioRulesOnRequest) {
  TempDir t;
  const std::string sim = t / "sim";
  ASSERT_EQ(ampsim(sim, {"-s", "3", "-n", "4000", "-l", "4", "-f", "4", "-r", "6", "-z"}).status,
            0);
  const std::string build =
      std::filesystem::path(SORTAPLEX_BIN).parent_path().parent_path().string();
  const std::string out = t / "out";
  const test_support::RunResult r =
      test_support::run({"/bin/bash", std::string(PROJECT_SOURCE_DIR) + "/scripts/example.sh",
                         "--bin", build, "--run", sim, "--threads", "2", "--ratio-rules", out});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(std::filesystem::exists(out + "/tandora/Calls.tsv"));
  const std::map<std::string, double> figure = summary_of(out + "/details/summary.tsv");
  EXPECT_GT(figure.at("called") / figure.at("cells_with_reads"), 0.8);
  EXPECT_GT(figure.at("concordant") / figure.at("called"), 0.75);
}

// With --compare the default run stays what it is, the ratio rules run on the same run beside
// it, and the comparison shows both rule sets' figures.
TEST(Pipeline, CompareRunsBothRuleSetsSideBySide) {
  TempDir t;
  const std::string sim = t / "sim";
  ASSERT_EQ(ampsim(sim, {"-s", "3", "-n", "4000", "-l", "4", "-f", "4", "-r", "6", "-z"}).status,
            0);
  const std::string build =
      std::filesystem::path(SORTAPLEX_BIN).parent_path().parent_path().string();
  const std::string script = std::string(PROJECT_SOURCE_DIR) + "/scripts/example.sh";
  const test_support::RunResult plain = test_support::run(
      {"/bin/bash", script, "--bin", build, "--run", sim, "--threads", "2", t / "plain"});
  ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
  const std::string out = t / "both";
  const test_support::RunResult both = test_support::run(
      {"/bin/bash", script, "--bin", build, "--run", sim, "--threads", "2", "--compare", out});
  ASSERT_EQ(both.status, 0) << both.out << both.err;

  EXPECT_EQ(test_support::read_file(out + "/report.txt"),
            test_support::read_file(t / "plain/report.txt"));
  EXPECT_EQ(test_support::read_file(out + "/genotypes.tsv"),
            test_support::read_file(t / "plain/genotypes.tsv"));
  EXPECT_TRUE(std::filesystem::exists(out + "/tandora/Calls.tsv"));
  EXPECT_FALSE(std::filesystem::exists(out + "/ratio/tandora/Calls.tsv"));
  const std::string comparison = test_support::read_file(out + "/comparison.txt");
  EXPECT_NE(both.out.find(comparison), std::string::npos) << "the comparison is printed";

  const auto ratio = summary_of(out + "/ratio/details/summary.tsv");
  const auto model = summary_of(out + "/details/summary.tsv");
  auto figures = [](const std::map<std::string, double>& f) {
    const auto n = [&](const char* name) {
      return std::to_string(static_cast<long long>(f.at(name)));
    };
    return std::vector<std::string>{n("sample_right"), n("called"), n("concordant")};
  };
  for (const auto& mode : {ratio, model})
    for (const std::string& figure : figures(mode))
      EXPECT_NE(comparison.find(" " + figure + " ("), std::string::npos) << figure << "\n"
                                                                         << comparison;
  // The same pairs, the same combinations with reads; the model's calls agree with the truth.
  EXPECT_EQ(model.at("pairs"), ratio.at("pairs"));
  EXPECT_EQ(model.at("cells_with_reads"), ratio.at("cells_with_reads"));
  EXPECT_LE(model.at("sample_wrong"), ratio.at("sample_wrong"));
  EXPECT_GT(model.at("called") / model.at("cells_with_reads"), 0.7);
  EXPECT_GE(model.at("concordant") / model.at("called"), 0.97);
}

TEST(Pipeline, GatheringJoinsEachSamplesLociAndLeavesOutSamplesWithoutReads) {
  TempDir t;
  const std::string demux = t / "demux";
  std::filesystem::create_directories(demux + "/LB");
  std::filesystem::create_directories(demux + "/LA");
  test_support::write_file(t / "samples.txt", "S1 F01 R01\nS2 F01\nR02 S3 F02 R01\n");
  test_support::write_file(t / "primers.txt", "LB AAAA CCCC\nLA GGGG TTTT\n");
  test_support::write_file(demux + "/LA/S1.R1.fastq", "@a\nAC\n+\nII\n");
  test_support::write_file(demux + "/LB/S1.R1.fastq", "@b\nGT\n+\nII\n@c\nTT\n+\nII\n");
  test_support::write_file(demux + "/LB/S1.R2.fastq", "@b\nCC\n+\nII\n");
  test_support::write_file(demux + "/LA/S3.R1.fastq", "@d\nGG\n+\nII\n");
  const test_support::RunResult r = test_support::run(
      {"/usr/bin/env", "python3",
       std::string(PROJECT_SOURCE_DIR) + "/workflow/scripts/pool_reads.py", "--sample-list",
       t / "gathered", ".fastq", "run", demux, t / "samples.txt", t / "primers.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "pool_reads: 4 reads of 2 samples in " + t / "gathered" + "\n");
  EXPECT_EQ(r.err, "pool_reads: no reads, left out of the sample list: S2\n");
  // Loci in primer-table order, R1 files only.
  EXPECT_EQ(test_support::read_file(t / "gathered/S1.fastq"),
            "@b\nGT\n+\nII\n@c\nTT\n+\nII\n@a\nAC\n+\nII\n");
  EXPECT_EQ(test_support::read_file(t / "gathered/sample_list.txt"),
            "S1\t" + t / "gathered/S1.fastq" + "\nS3\t" + t / "gathered/S3.fastq" + "\n");
  EXPECT_FALSE(std::filesystem::exists(t / "gathered/S2.fastq"));
}

TEST(Pipeline, StopsWithAMessageWhenAStepFails) {
  TempDir t;
  const std::string build =
      std::filesystem::path(SORTAPLEX_BIN).parent_path().parent_path().string();
  const test_support::RunResult missing =
      test_support::run({"/bin/bash", std::string(PROJECT_SOURCE_DIR) + "/scripts/example.sh",
                         "--bin", build, "--run", t / "none", t / "out"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("is missing; is " + t / "none" + " a run made by ampsim?"),
            std::string::npos)
      << missing.err;

  // A run whose R2 pairs with nothing: Sortaplex fails and its log is shown.
  const std::string sim = t / "sim";
  ASSERT_EQ(ampsim(sim, {"-n", "50", "-l", "1", "-f", "1", "-r", "2"}).status, 0);
  test_support::write_file(sim + "/R2.fastq", "not a fastq file\n");
  const test_support::RunResult failed =
      test_support::run({"/bin/bash", std::string(PROJECT_SOURCE_DIR) + "/scripts/example.sh",
                         "--bin", build, "--run", sim, t / "out"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("example.sh: sortaplex failed (exit status 1)"), std::string::npos)
      << failed.err;
  EXPECT_NE(failed.err.find("FAIL to read PE read fastq file"), std::string::npos) << failed.err;
}

}  // namespace

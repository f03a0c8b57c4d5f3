// Tandora end to end on three samples: two dinucleotide loci, one tetranucleotide locus, reads
// from the other strand, a read whose repeat sits too close to its start, a flank with a
// sequencing error, and alleles below the depth threshold.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using test_support::read_file;
using test_support::run;
using test_support::TempDir;

const std::string fixture = std::string(TEST_DATA_DIR) + "/tandora_e2e";

test_support::RunResult run_tandora(const TempDir& out, const std::string& depth,
                                    const std::string& threads) {
  return run(
      {TANDORA_BIN, "-f", "samples.txt", "-o", out.path().string(), "-d", depth, "-t", threads},
      fixture);
}

TEST(TandoraEndToEnd, WritesDepthAndGenotypeTables) {
  TempDir out;
  test_support::RunResult result = run_tandora(out, "5", "1");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "read Fastq file\nSearch SSRs\nthread 0 has reads 11\nJoin 11 results\n"
            "construct stacks\nstat stacks\noutput stacks\nclean stack 3\n");
  EXPECT_EQ(read_file(out / "Depth.txt"), read_file(fixture + "/expected_Depth.txt"));
  EXPECT_EQ(read_file(out / "Genotype.txt"), read_file(fixture + "/expected_Genotype.txt"));
}

TEST(TandoraEndToEnd, AnyThreadCountGivesTheSameFiles) {
  for (const char* threads : {"2", "3", "8", "32"}) {
    TempDir out;
    test_support::RunResult result = run_tandora(out, "5", threads);
    ASSERT_EQ(result.status, 0) << threads << result.err;
    EXPECT_EQ(read_file(out / "Depth.txt"), read_file(fixture + "/expected_Depth.txt")) << threads;
    EXPECT_EQ(read_file(out / "Genotype.txt"), read_file(fixture + "/expected_Genotype.txt"))
        << threads;
  }
}

TEST(TandoraEndToEnd, ThresholdRemovingEveryStackKeepsTheFullDepthTable) {
  TempDir out;
  test_support::RunResult result = run_tandora(out, "1000", "2");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("clean stack 0\n"), std::string::npos);
  EXPECT_EQ(read_file(out / "Depth.txt"), read_file(fixture + "/expected_Depth.txt"));
  EXPECT_EQ(read_file(out / "Genotype.txt"), "stack\tsamples\tallel1\tallele2\n");
}

}  // namespace

// Tandora under a file size limit, with SIGXFSZ at its default disposition: the write of
// seqStat.txt fails with the documented message and status 1, and the cut table is removed
// (an earlier run's seqStat.txt included, since the run replaced it).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "size_limited_run.h"
#include "test_support.h"

namespace {

using test_support::TempDir;

TEST(TandoraSizeLimit, ACutSeqStatIsRemovedAndTheRunFails) {
  const std::string data_dir = std::string(TEST_DATA_DIR) + "/tandora_e2e";
  for (bool earlier_run : {false, true}) {
    SCOPED_TRACE(earlier_run ? "over an earlier run" : "into an empty folder");
    TempDir out;
    if (earlier_run) {
      auto whole = test_support::run(
          {TANDORA_BIN, "-f", "samples.txt", "-o", out.path().string(), "-d", "5"}, data_dir);
      ASSERT_EQ(whole.status, 0) << whole.err;
      ASSERT_GT(std::filesystem::file_size(out / "seqStat.txt"), 512u);
    }
    auto r = test_support::run_with_file_size_limit(
        {TANDORA_BIN, "-f", "samples.txt", "-o", out.path().string(), "-d", "5"}, 512, data_dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Can not write output file " + (out / "seqStat.txt") + ": File too large\n");
    EXPECT_EQ(r.out, "read Fastq file\n");
    EXPECT_FALSE(std::filesystem::exists(out / "seqStat.txt"));
  }
}

}  // namespace

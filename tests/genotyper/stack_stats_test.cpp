// Stack statistics and Depth.txt on small crafted hits.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "genotyper/depth_table.h"
#include "genotyper/stack_stats.h"
#include "test_support.h"

namespace {

using namespace genotyper;

using test_support::read_file;
using test_support::TempDir;

// Whole copies are added until the length is reached and the surplus is cut off, so "GT" at 21
// bases ends in a lone G. The unit must not be empty, or the loop would not end for a length above
// 0.
std::string repeat_unit(const std::string& unit, std::size_t bases) {
  std::string s;
  while (s.size() < bases) s += unit;
  s.resize(bases);
  return s;
}

// The fixtures' samples are S1, S2, ... in list order, so their keys are their numbers less one.
std::int32_t key_of(const std::string& name) { return std::stoi(name.substr(1)) - 1; }

void add_unique(Catalogue& catalogue, const std::string& seq,
                const std::vector<std::pair<std::string, std::int64_t>>& counts) {
  auto entry = std::make_unique<UniqueSeq>();
  entry->seq = seq;
  // The id is the catalogue's size before the entry goes in, so the first read is u0.
  entry->id = std::string("u") + std::to_string(catalogue.size());
  for (const auto& [name, count] : counts) entry->depth.add(key_of(name), count);
  catalogue.add(std::move(entry));
}

// `start` and `end` count from 1 and include both ends: 21 to 40 is a repeat of 20 bases. The
// hit's id and sequence refer to the entry's text, so the entry must outlive the hit. A `stack_id`
// of -1 means the hit is in no stack.
SsrHit hit_on(const UniqueSeq& entry, int start, int end, const std::string& motif,
              std::int64_t stack_id) {
  SsrHit hit;
  hit.id = entry.id;
  hit.seq = entry.seq;
  hit.start = start;
  hit.end = end;
  hit.motif = motif;
  hit.assigned = 1;
  hit.stack_id = stack_id;
  return hit;
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty catalogue. The
// left flank has 20 bases, which puts the first repeat base of each read at position 21.
class StackStatistics : public ::testing::Test {
 protected:
  const std::string left = "GATTCCAGTCAGGTCAAGCT";
  const std::string right = "CTTAGCAGGTACCATGGACTAGCTA";
  std::string read(const std::string& unit, std::size_t bases) const {
    return left + repeat_unit(unit, bases) + right;
  }
  Catalogue catalogue;
  const std::vector<std::string> samples{"S1", "S2", "S3"};
};

TEST_F(StackStatistics, CountsPerLengthAndSampleAndWritesDepthTable) {
  add_unique(catalogue, read("GT", 20), {{"S1", 5}, {"S3", 2}});
  add_unique(catalogue, read("GT", 22), {{"S2", 4}});
  // The 21 bases of GT are hit at 22 to 41 below, skipping the first G, so this read counts as
  // length 20 with its repeat starting on T.
  add_unique(catalogue, read("GT", 21), {{"S1", 7}});  // same length 20 at another offset
  add_unique(catalogue, read("AGAT", 24), {{"S2", 9}, {"S1", 1}});
  add_unique(catalogue, read("GT", 24), {{"S3", 3}});
  // The indices used in the hits rely on the catalogue iterating in the order the reads were
  // added: u[3] is the AGAT read.
  std::vector<const UniqueSeq*> u;
  for (const UniqueSeq& entry : catalogue) u.push_back(&entry);
  HitList hits = {
      hit_on(*u[0], 21, 40, "AC", 0),
      hit_on(*u[1], 21, 42, "AC", 0),
      hit_on(*u[3], 21, 44, "AGAT", 1),
      hit_on(*u[2], 22, 41, "AC", 0),   // length 20 again: merges S1 into the first allele
      hit_on(*u[4], 21, 44, "AC", -1),  // in no stack
      hit_on(*u[4], 21, 44, "AC", 0),
  };
  StackTable stacks = build_stacks(hits, catalogue);
  ASSERT_EQ(stacks.size(), 2u);
  const Stack& first = *stacks.begin();
  EXPECT_EQ(first.stack_id, 0);
  // The flanks and the repeat come from the stack's first hit, at 21 to 40. The expected left
  // flank is bases 2 to 19 of the read, the right flank bases 42 to 60, and the repeat bases 22 to
  // 40, so the bases at the edges are left out.
  EXPECT_EQ(first.left_flank, left.substr(1, 18));
  EXPECT_EQ(first.right_flank, right.substr(1, 19));
  EXPECT_EQ(first.repeat, repeat_unit("GT", 20).substr(1));
  std::vector<int> lengths;
  for (const Allele& allele : first.alleles) lengths.push_back(allele.length);
  // Four hits of stack 0 give three alleles, since the second hit of length 20 joins the first.
  EXPECT_EQ(lengths, (std::vector<int>{20, 22, 24}));
  const Allele& twenty = *first.alleles.begin();
  // S1 has 5 from the first read and 7 from the shifted one, 12 together; S3 keeps its 2.
  EXPECT_EQ(std::vector<SampleCount>(twenty.depth.begin(), twenty.depth.end()),
            (std::vector<SampleCount>{{key_of("S1"), 12}, {key_of("S3"), 2}}));

  TempDir dir;
  write_depth_table(stacks, samples, dir / "Depth.txt", toolkit::quiet_console());
  // The displayed motif is the orientation in which the class reads in the seed's repeat.
  const std::string flanks_gt = left.substr(1, 18) + "(GT)" + right.substr(1, 19);
  const std::string flanks_agat = left.substr(1, 18) + "(AGAT)" + right.substr(1, 19);
  // The total is the sum of the sample columns, 12 + 0 + 2 = 14 in the first row. The row for
  // length 24 shows 3 and not 6, because the hit on the same read with stack -1 adds nothing.
  EXPECT_EQ(read_file(dir / "Depth.txt"),
            "stack_id\tmotif\tRepeats\ttotal_counts\tS1\tS2\tS3\n"
            "0\t" +
                flanks_gt +
                "\t20\t14\t12\t0\t2\n"
                "0\t" +
                flanks_gt +
                "\t22\t4\t0\t4\t0\n"
                "0\t" +
                flanks_gt +
                "\t24\t3\t0\t0\t3\n"
                "1\t" +
                flanks_agat + "\t24\t10\t1\t9\t0\n");
}

TEST_F(StackStatistics, ARepeatedSampleNameGivesEqualColumns) {
  add_unique(catalogue, read("AC", 20), {{"S1", 5}, {"S2", 1}});
  HitList hits = {hit_on(*catalogue.begin(), 21, 40, "AC", 0),
                  hit_on(*catalogue.begin(), 21, 40, "AC", 0)};  // one read, counted twice
  StackTable stacks = build_stacks(hits, catalogue);
  TempDir dir;
  write_depth_table(stacks, {"S1", "S2", "S1"}, dir / "Depth.txt", toolkit::quiet_console());
  // Two hits on one read double its counts, S1 from 5 to 10 and S2 from 1 to 2. The total adds up
  // the columns as shown, so the repeated S1 enters twice: 10 + 2 + 10 = 22.
  EXPECT_EQ(read_file(dir / "Depth.txt"),
            "stack_id\tmotif\tRepeats\ttotal_counts\tS1\tS2\tS1\n"
            "0\t" +
                left.substr(1, 18) + "(AC)" + right.substr(1, 19) + "\t20\t22\t10\t2\t10\n");
}

TEST_F(StackStatistics, NoStackGivesEmptyTableAndHeaderOnly) {
  UniqueSeq absent;
  absent.seq = read("AC", 20);
  // The read is not in the catalogue, so a lookup would end the run as in the next test; being in
  // no stack spares the hit that.
  HitList hits = {hit_on(absent, 21, 40, "AC", -1)};  // never looked up
  StackTable stacks = build_stacks(hits, catalogue);
  EXPECT_TRUE(stacks.empty());
  TempDir dir;
  write_depth_table(stacks, samples, dir / "Depth.txt", toolkit::quiet_console());
  EXPECT_EQ(read_file(dir / "Depth.txt"), "stack_id\tmotif\tRepeats\ttotal_counts\tS1\tS2\tS3\n");
}

TEST_F(StackStatistics, HitMissingFromCatalogueEndsTheRun) {
  add_unique(catalogue, read("AC", 20), {{"S1", 1}});
  UniqueSeq stray;
  stray.seq = read("AC", 22);
  // Unlike the hit in the test before, this one belongs to stack 0, so its sequence has to be
  // found. The catalogue holds just the 20-base form, and the error prints the missing sequence.
  HitList hits = {hit_on(stray, 21, 42, "AC", 0)};
  EXPECT_EXIT(build_stacks(hits, catalogue), ::testing::ExitedWithCode(1),
              "ERROR in find Seq within FUNCTION StatStack\n" + stray.seq + "\n");
}

TEST_F(StackStatistics, DepthTableFallsBackToStdoutAndFailsOnWriteErrors) {
  add_unique(catalogue, read("AC", 20), {{"S2", 3}});
  HitList hits = {hit_on(*catalogue.begin(), 21, 40, "AC", 0)};
  StackTable stacks = build_stacks(hits, catalogue);
  toolkit::CapturingConsole console;
  ::testing::internal::CaptureStdout();
  // A file that cannot be opened is survivable: the function returns false, the console gets the
  // reason, and the whole table goes to the process's stdout, which is why that stream is captured
  // as well.
  EXPECT_FALSE(write_depth_table(stacks, samples, "/nonexistent-dir/Depth.txt", console));
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(console.err_text(),
            "Can not output to file /nonexistent-dir/Depth.txt, results will dump to stdout: No "
            "such file or directory\n");
  EXPECT_EQ(out, "stack_id\tmotif\tRepeats\ttotal_counts\tS1\tS2\tS3\n0\t" + left.substr(1, 18) +
                     "(AC)" + right.substr(1, 19) + "\t20\t3\t0\t3\t0\n");
  // /dev/full opens normally but refuses the data with a full-disk error. A table that fails while
  // being written ends the process with code 1 instead of falling back to stdout.
  EXPECT_EXIT(write_depth_table(stacks, samples, "/dev/full", toolkit::standard_console()),
              ::testing::ExitedWithCode(1), "/dev/full");
}

}  // namespace

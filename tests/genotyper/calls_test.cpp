// Depth filter, genotype calls and Genotype.txt.
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "genotyper/calls.h"
#include "genotyper/genotype_table.h"
#include "test_support.h"

namespace {

using namespace genotyper;

using test_support::read_file;
using test_support::TempDir;

using NamedCounts = std::vector<std::pair<std::string, std::int64_t>>;

// The fixtures' samples are "S" or S1, S2, ... in list order, so their keys are their numbers.
std::int32_t key_of(const std::string& name) {
  // The first character is dropped unchecked and the rest is read as a number counted from 1, so
  // "S3" gives 2; std::stoi throws if no digits follow.
  return name == "S" ? 0 : std::stoi(name.substr(1)) - 1;
}

// Adds a stack whose alleles, in the given order, hold the given reads per sample.
void add_stack(StackTable& stacks, std::int64_t id, const std::string& motif,
               const std::vector<std::pair<int, NamedCounts>>& alleles) {
  // The stack and each allele are filled in completely before std::move hands them to their
  // tables, because the local pointers are null afterwards.
  auto stack = std::make_unique<Stack>();
  stack->stack_id = id;
  stack->motif = motif;
  for (const auto& [length, counts] : alleles) {
    auto allele = std::make_unique<Allele>();
    allele->length = length;
    // An allele given an empty count list never enters this loop, so it is in the stack but has no
    // depth entry for any sample.
    for (const auto& [name, count] : counts) allele->depth.add(key_of(name), count);
    stack->alleles.add(std::move(allele));
  }
  stacks.add(std::move(stack));
}

// One row of the call table: a single stack seen by a single sample. Rows sit on both sides of a
// limit where they can, such as 15 and 14 reads against 100, so that a change from >= to > shows
// up as a failure.
struct CallCase {
  const char* why;
  std::string motif;
  // The limit is inclusive for a lone allele (50 reads at 50 are called) but exclusive for the
  // fourth allele: 80 reads at a threshold of 80 leave the sample at {-2, -2}, while a threshold
  // of 50 yields {20, 24}.
  int depth_threshold;
  std::vector<std::pair<int, std::int64_t>> alleles;  // length and reads, in table order
  // The shorter length comes first even when the longer one has more reads: {22, 100}, {20, 80}
  // gives {20, 22}. {0, 0} stands for too few reads, and {-2, -2} for a pattern that cannot be
  // decided, which the genotype table prints as Unscored.
  std::pair<int, int> expected;
};

// One sample's calls; lengths in bases, alleles in the order the stack first saw them.
const CallCase call_cases[] = {
    {"one allele at the threshold", "AC", 50, {{20, 50}}, {20, 20}},
    {"one allele below it", "AC", 50, {{20, 49}}, {0, 0}},
    {"top two below the threshold", "AC", 50, {{20, 30}, {22, 15}}, {0, 0}},
    {"longer second at 15%", "AC", 50, {{20, 100}, {22, 15}}, {20, 22}},
    {"longer second below 15%", "AC", 50, {{20, 100}, {22, 14}}, {20, 20}},
    {"shorter by 2 below 80%", "AC", 50, {{22, 100}, {20, 79}}, {22, 22}},
    {"shorter by 2 at 80%", "AC", 50, {{22, 100}, {20, 80}}, {20, 22}},
    {"tetranucleotide shorter by a unit at 60%", "AGAT", 50, {{28, 100}, {24, 60}}, {24, 28}},
    {"tetranucleotide shorter by a unit below 60%", "AGAT", 50, {{28, 100}, {24, 59}}, {28, 28}},
    {"dinucleotide shorter by 4 at 60%", "AC", 50, {{24, 100}, {20, 60}}, {20, 24}},
    {"dinucleotide shorter by 4 below 60%", "AC", 50, {{24, 100}, {20, 59}}, {24, 24}},
    {"third a unit longer takes second place", "AC", 50, {{20, 100}, {22, 60}, {24, 50}}, {20, 24}},
    {"third casts doubt, not close enough", "AC", 50, {{20, 100}, {22, 60}, {24, 30}}, {-2, -2}},
    {"third too weak to doubt", "AC", 50, {{20, 100}, {22, 60}, {24, 20}}, {20, 22}},
    {"fourth a unit longer takes second place",
     "AC",
     50,
     {{20, 200}, {22, 100}, {18, 90}, {24, 80}},
     {20, 24}},
    {"fourth must exceed the threshold",
     "AC",
     80,
     {{20, 200}, {22, 100}, {18, 90}, {24, 80}},
     {-2, -2}},
    {"shorter accepted, strong longer third", "AC", 50, {{22, 100}, {20, 85}, {24, 25}}, {-2, -2}},
    {"shorter accepted, third at exactly 20%", "AC", 50, {{22, 100}, {20, 85}, {24, 20}}, {20, 22}},
    {"shorter rejected, third shorter still", "AC", 50, {{24, 100}, {22, 50}, {20, 40}}, {24, 24}},
    {"shorter rejected, longer third below 20%",
     "AC",
     50,
     {{24, 100}, {22, 50}, {26, 19}},
     {24, 24}},
    {"shorter rejected, longer third at 20%", "AC", 50, {{24, 100}, {22, 50}, {26, 20}}, {24, 26}},
    {"fourth a unit beyond the third",
     "AC",
     50,
     {{24, 100}, {22, 50}, {26, 30}, {28, 25}},
     {24, 28}},
    {"fourth too weak", "AC", 50, {{24, 100}, {22, 50}, {26, 30}, {28, 20}}, {24, 26}},
    // Single precision: 3/20 and 2/5 equal the float thresholds 0.15 and 0.4 exactly.
    {"single-precision share 0.15", "AC", 10, {{20, 20}, {22, 3}}, {20, 22}},
    {"single-precision share 0.4", "AC", 10, {{20, 100}, {22, 50}, {24, 20}}, {-2, -2}},
    // 0.8 x 97 = 77.6 is truncated to 77.
    {"threshold product truncated", "AC", 50, {{22, 97}, {20, 77}}, {20, 22}},
    // Equal counts: the sort exchanges them, so the allele added later leads.
    {"equal counts, later allele first", "AC", 50, {{22, 60}, {20, 60}}, {20, 22}},
    {"no reads, threshold 0, shorter first", "AC", 0, {{20, 0}, {22, 0}}, {20, 22}},
    {"no reads, threshold 0, longer first (0/0)", "AC", 0, {{22, 0}, {20, 0}}, {20, 20}},
};

// Every row gets a fresh StackTable, so no counts carry over from one case to the next, and the
// row's text is attached to the main checks to identify a failure.
TEST(GenotypeCall, CountPatterns) {
  for (const CallCase& c : call_cases) {
    StackTable stacks;
    std::vector<std::pair<int, NamedCounts>> alleles;
    // A count of 0 is passed as an empty list, so the allele exists without any entry for "S"
    // instead of holding an explicit zero.
    for (const auto& [length, count] : c.alleles)
      alleles.push_back({length, count > 0 ? NamedCounts{{"S", count}} : NamedCounts{}});
    // The id 3 differs from the stack's position 0, so the check on stack_id below would catch an
    // index returned in place of the id.
    add_stack(stacks, 3, c.motif, alleles);
    std::vector<Genotype> genotypes = define_genotypes(stacks, c.depth_threshold, {"S"});
    // The size checks are ASSERTs because the following lines index element 0, which would be
    // undefined behaviour on an empty vector.
    ASSERT_EQ(genotypes.size(), 1u) << c.why;
    EXPECT_EQ(genotypes[0].stack_id, 3);
    ASSERT_EQ(genotypes[0].calls.size(), 1u);
    EXPECT_EQ(genotypes[0].calls[0], c.expected) << c.why;
  }
}

TEST(GenotypeCall, EachSampleIsCalledOnItsOwnCounts) {
  StackTable stacks;
  // S1 has 100 and 40 reads, and the longer allele's 40 are enough for {20, 22}. S2 has reads only
  // at 22, so it is homozygous there although S1 has more reads at 20. S3 has 15 reads in all,
  // under 50, and gets {0, 0}.
  add_stack(stacks, 0, "AC",
            {{20, {{"S1", 100}, {"S3", 10}}}, {22, {{"S1", 40}, {"S2", 70}, {"S3", 5}}}});
  // Only S2 has reads here; S1 and S3 must still get a {0, 0} entry, since calls are matched to
  // samples by position.
  add_stack(stacks, 4, "AGAT", {{24, {{"S2", 55}}}});
  std::vector<Genotype> genotypes = define_genotypes(stacks, 50, {"S1", "S2", "S3"});
  ASSERT_EQ(genotypes.size(), 2u);
  EXPECT_EQ(genotypes[0].calls, (std::vector<std::pair<int, int>>{{20, 22}, {22, 22}, {0, 0}}));
  EXPECT_EQ(genotypes[1].stack_id, 4);
  EXPECT_EQ(genotypes[1].calls, (std::vector<std::pair<int, int>>{{0, 0}, {24, 24}, {0, 0}}));
  EXPECT_TRUE(define_genotypes(StackTable(), 50, {"S1"}).empty());
}

TEST(sort_counts, SortsNonIncreasingCarryingTheCompanion) {
  // The fixed seed makes every run use the same arrays.
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    const int n = 1 + static_cast<int>(rng() % 12);
    std::vector<std::int64_t> values(static_cast<std::size_t>(n));
    // Only five distinct values are drawn for up to 12 places, so ties are frequent.
    for (auto& v : values) v = static_cast<std::int64_t>(rng() % 5);
    std::vector<std::int64_t> original = values;
    std::vector<int> companion(static_cast<std::size_t>(n));
    // The companion starts as the identity, so after sorting it names the original index of each
    // value and the loop below can look that value up.
    for (int k = 0; k < n; ++k) companion[static_cast<std::size_t>(k)] = k;
    sort_counts(values, companion);
    // Ascending order when read backwards is non-increasing order when read forwards.
    EXPECT_TRUE(std::is_sorted(values.rbegin(), values.rend()));
    for (int k = 0; k < n; ++k)
      EXPECT_EQ(values[static_cast<std::size_t>(k)],
                original[static_cast<std::size_t>(companion[static_cast<std::size_t>(k)])]);
  }
  // The exchanges on equal values are part of the result.
  std::vector<std::int64_t> equal = {5, 5, 5};
  // A stable sort would leave {0, 1, 2}. The two no-read rows of call_cases depend on this
  // exchange: with {20, 0}, {22, 0} the 22 leads and the shorter 20 passes 0 >= 0.
  std::vector<int> order = {0, 1, 2};
  sort_counts(equal, order);
  EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
  std::vector<std::int64_t> pair = {60, 60};
  std::vector<int> pair_order = {0, 1};
  sort_counts(pair, pair_order);
  EXPECT_EQ(pair_order, (std::vector<int>{1, 0}));
}

TEST(DepthFilter, RemovesWeakAllelesAndEmptiedStacksKeepingOrder) {
  StackTable stacks;
  // Reads are summed over samples before the comparison: length 20 has 20 + 10 = 30 and goes,
  // length 22 has 30 + 30 = 60 and stays, though neither sample alone reaches 50.
  add_stack(stacks, 0, "AC", {{20, {{"S1", 20}, {"S2", 10}}}, {22, {{"S1", 30}, {"S2", 30}}}});
  add_stack(stacks, 1, "AC", {{24, {{"S1", 10}}}});
  // The limit is inclusive: 49 reads are removed and 50 are kept.
  add_stack(stacks, 2, "AG", {{20, {{"S2", 49}}}, {18, {{"S1", 50}}}});
  clean_stacks(stacks, 50);
  std::vector<std::pair<std::int64_t, std::vector<int>>> left;
  for (const Stack& stack : stacks) {
    std::vector<int> lengths;
    for (const Allele& allele : stack.alleles) lengths.push_back(allele.length);
    left.push_back({stack.stack_id, lengths});
  }
  EXPECT_EQ(left, (std::vector<std::pair<std::int64_t, std::vector<int>>>{{0, {22}}, {2, {18}}}));
  // A removed stack must also be gone from lookup by id, not just from iteration.
  EXPECT_EQ(stacks.find(std::int64_t{1}), nullptr);

  // Filtering a table that was already filtered must work too; the remaining totals of 60 and 50
  // are both under 1000.
  clean_stacks(stacks, 1000);
  EXPECT_TRUE(stacks.empty());
}

TEST(GenotypeTable, WritesOneLinePerStackAndSample) {
  std::vector<Genotype> genotypes(2);
  genotypes[0].stack_id = 7;
  // Calls are paired with the sample names by position. Of the two special values only -2 becomes
  // a word; 0 is written as a number.
  genotypes[0].calls = {{20, 22}, {-2, -2}, {0, 0}};
  genotypes[1].stack_id = 9;
  genotypes[1].calls = {{24, 24}, {24, 24}, {20, 20}};
  TempDir dir;
  // The repeated S1 keeps a line and a call of its own, so names serve as labels here and not as
  // keys.
  write_genotype_table(genotypes, {"S1", "S2", "S1"}, dir / "Genotype.txt",
                       toolkit::quiet_console());
  EXPECT_EQ(read_file(dir / "Genotype.txt"),
            "stack\tsamples\tallel1\tallele2\n"
            "7\tS1\t20\t22\n"
            "7\tS2\tUnscored\tUnscored\n"
            "7\tS1\t0\t0\n"
            "9\tS1\t24\t24\n"
            "9\tS2\t24\t24\n"
            "9\tS1\t20\t20\n");

  std::vector<Genotype> none;
  write_genotype_table(none, {"S1"}, dir / "Empty.txt", toolkit::quiet_console());
  EXPECT_EQ(read_file(dir / "Empty.txt"), "stack\tsamples\tallel1\tallele2\n");
}

TEST(GenotypeTable, FallsBackToStdoutAndFailsOnWriteErrors) {
  std::vector<Genotype> genotypes(1);
  genotypes[0].stack_id = 0;
  genotypes[0].calls = {{20, 20}};
  // The capturing console holds the error text apart from stdout, so message and table can be
  // checked separately.
  toolkit::CapturingConsole console;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(write_genotype_table(genotypes, {"S1"}, "/nonexistent-dir/Genotype.txt", console));
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(console.err_text(),
            "Can not create output file, the results will output to stdout: "
            "/nonexistent-dir/Genotype.txt: No such file or directory\n");
  EXPECT_EQ(out, "stack\tsamples\tallel1\tallele2\n0\tS1\t20\t20\n");
  // /dev/full can be opened but refuses writes, so this reaches the fatal path and not the
  // fallback. The exit happens in a child process whose stderr is matched, hence the standard
  // console.
  EXPECT_EXIT(write_genotype_table(genotypes, {"S1"}, "/dev/full", toolkit::standard_console()),
              ::testing::ExitedWithCode(1), "/dev/full");
}

}  // namespace

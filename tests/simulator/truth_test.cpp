// The truth says what the genotyper measures: on error-free reads without stutter, Tandora
// finds each designed locus as one stack whose flanks are the designed ones and whose repeat
// lengths are exactly the designed alleles, so no flank extends or shortens a repeat.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ampsim_run.h"
#include "test_support.h"

using namespace ampsim_test;
using test_support::TempDir;

namespace {

// Both fields are strings because they go straight onto the simulator's command line and into the
// test name.
struct Design {
  const char* seed;
  const char* read_length;
};

class TruthMatchesTandora : public testing::TestWithParam<Design> {};

TEST_P(TruthMatchesTandora, OneStackPerLocusWithTheDesignedLengths) {
  TempDir t;
  const std::string sim = t / "sim";
  ASSERT_EQ(ampsim(sim, {"-s", GetParam().seed, "-L", GetParam().read_length, "-n", "1500", "-l",
                         "8", "-f", "2", "-r", "2", "--error-scale", "0", "--stutter-scale", "0",
                         "--index-damage", "0"})
                .status,
            0);
  std::map<std::string, std::string> locus_of_flanks;  // "left(right" -> locus
  std::map<std::string, std::set<int>> designed;
  for (const auto& l : read_table(sim + "/truth/loci.tsv")) {
    // The left flank of a stack may reach into the primer, so the primer is joined on before the
    // end is cut off.
    const std::string left = l.at("forward_primer") + l.at("left_flank");
    const std::string& right = l.at("right_flank");
    // The key takes 18 bases of the left side without its last base, and up to 19 of the right
    // side without its first. With a left side of 40 bases that is positions 21 to 38, counted
    // from 0. A left side under 19 bases would make substr throw.
    locus_of_flanks[left.substr(left.size() - 19, 18) + "(" + right.substr(1, 19)] = l.at("locus");
    for (const std::string& a : split(l.at("allele_bases"), ','))
      designed[l.at("locus")].insert(std::stoi(a));
  }
  std::map<std::string, std::set<int>> sampled;  // lengths the run's genotypes carry
  // A genotype that got no read pairs leaves nothing to find, so its alleles must not be expected.
  for (const auto& c : read_table(sim + "/truth/genotypes.tsv"))
    if (std::stoi(c.at("pairs")) > 0) {
      sampled[c.at("locus")].insert(std::stoi(c.at("allele1")));
      sampled[c.at("locus")].insert(std::stoi(c.at("allele2")));
    }

  const std::string out = t / "tandora";
  std::filesystem::create_directory(out);
  const test_support::RunResult r = test_support::run(
      {TANDORA_BIN, "-f", sim + "/sample_list.txt", "-o", out, "-d", "1", "-t", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::string> stack_locus;
  std::map<std::string, std::set<int>> found;
  for (const std::string& line : split(test_support::read_file(out + "/Depth.txt"), '\n')) {
    const std::vector<std::string> f = split(line, '\t');
    if (f.at(0) == "stack_id") continue;
    const std::string& column = f.at(1);
    // Cuts out what stands between the parentheses but keeps the opening one, so "ACG(AT)TTG"
    // becomes "ACG(TTG", the form of the keys built from the loci.
    const std::string key =
        column.substr(0, column.find('(')) + "(" + column.substr(column.find(')') + 1);
    ASSERT_TRUE(locus_of_flanks.count(key)) << "a stack with flanks of no locus: " << column;
    const std::string& locus = locus_of_flanks.at(key);
    // A stack has a line for each of its lengths, so the search for a second stack of the same
    // locus runs just on the first line of a stack.
    if (stack_locus.count(f.at(0)) == 0) {
      for (const auto& [stack, other] : stack_locus)
        EXPECT_NE(other, locus) << "two stacks of " << locus;
      stack_locus[f.at(0)] = locus;
    }
    const int length = std::stoi(f.at(2));
    EXPECT_TRUE(designed.at(locus).count(length)) << locus << " length " << length;
    found[locus].insert(length);
  }
  // Equality works both ways: a sampled allele that was not found fails here, and so does a
  // designed length that no genotype with reads carries.
  EXPECT_EQ(found, sampled);
}

INSTANTIATE_TEST_SUITE_P(Designs, TruthMatchesTandora,
                         testing::Values(Design{"1", "150"}, Design{"2", "150"}, Design{"3", "250"},
                                         Design{"4", "300"}),
                         [](const testing::TestParamInfo<Design>& info) {
                           // Test names may hold only letters, digits and underscores, as in
                           // "seed1_reads150", and must differ from each other.
                           return std::string("seed") + info.param.seed + "_reads" +
                                  info.param.read_length;
                         });

}  // namespace

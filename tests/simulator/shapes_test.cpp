// Locus shapes: compound and interrupted repeats, a short repeat inside a flank, flank variants.
// Their truth is the whole region between the flanks, which is what Tandora's accurate mode
// measures.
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

// Options and their values alternate; both tests append the list whole to their own arguments.
const std::vector<std::string> kShapes = {"--compound",     "0.4", "--interrupted",   "0.3",
                                          "--flank-repeat", "0.3", "--flank-variant", "0.3",
                                          "--min-balance",  "0.5"};

std::string reverse_complement(const std::string& s) {
  std::string out(s.rbegin(), s.rend());
  // Everything other than A, C and G becomes A, so the input must consist of A, C, G and T only.
  for (char& c : out) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A';
  return out;
}

TEST(Shapes, ReadsCarryTheTruthsRegionBetweenTheFlanks) {
  TempDir t;
  const std::string sim = t / "sim";
  std::vector<std::string> args = {"-s", "4",  "-n",  "3000",          "-l", "12", "-f", "2", "-r",
                                   "3",  "-L", "250", "--error-scale", "0"};
  args.insert(args.end(), kShapes.begin(), kShapes.end());
  ASSERT_EQ(ampsim(sim, args).status, 0);
  const auto loci = read_table(sim + "/truth/loci.tsv");
  std::set<std::string> kinds;
  for (const auto& l : loci) {
    ASSERT_EQ(l.count("structure"), 1u);
    // Matching by substring lets one locus count for several kinds, so 12 loci can cover all five.
    // The draw depends on the seed, and another seed may miss one.
    for (const char* kind : {"compound", "interrupted", "flank repeat", "flank variant", "simple"})
      if (l.at("structure").find(kind) != std::string::npos) kinds.insert(kind);
  }
  EXPECT_EQ(kinds.size(), 5u) << "every shape drawn at least once";

  // Every SSR pair's forward read holds primer, left flank, a region of the truth's length, and
  // the right flank (up to its varying base); the reads here carry no errors.
  std::map<std::string, std::map<std::string, std::string>> locus;
  for (const auto& l : loci) locus[l.at("locus")] = l;
  std::vector<FastqRecord> r1 = read_fastq(sim + "/R1.fastq"), r2 = read_fastq(sim + "/R2.fastq");
  const auto pairs = read_table(sim + "/truth/pairs.tsv");
  int checked = 0;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto& p = pairs[i];
    if (p.at("kind") != "ssr") continue;
    const auto& l = locus.at(p.at("locus"));
    // The forward read is R1 in an FR pair and R2 otherwise.
    const std::string& read = p.at("orientation") == "FR" ? r1[i].seq : r2[i].seq;
    const std::string before = l.at("forward_primer") + l.at("left_flank");
    // The index and tail come before the primer, so the position is searched for, not assumed.
    const std::size_t at = read.find(before);
    if (at == std::string::npos) continue;  // a sequencing error in the way
    const std::size_t region = at + before.size();
    const std::string right = l.at("right_flank").substr(0, 2);
    const std::size_t length = static_cast<std::size_t>(std::stoi(p.at("repeat_bases")));
    // The read must reach two bases past the region. With the region at 76 and a length of 40,
    // bases 116 and 117 are compared, and a read shorter than 118 is skipped.
    if (read.size() < region + length + 2) continue;
    EXPECT_EQ(read.substr(region + length, 2), right) << p.at("pair");
    ++checked;
  }
  // Pairs can be skipped above for several reasons, so this makes sure that enough were really
  // compared.
  EXPECT_GT(checked, 1000);
}

TEST(Shapes, AccurateModeCallsTheTruthOfShapedLoci) {
  TempDir t;
  const std::string sim = t / "sim";
  std::vector<std::string> args = {"-s", "5", "-n", "6000", "-l", "10",
                                   "-f", "3", "-r", "4",    "-L", "250"};
  args.insert(args.end(), kShapes.begin(), kShapes.end());
  ASSERT_EQ(ampsim(sim, args).status, 0);
  const std::string out = t / "out";
  std::filesystem::create_directories(out);
  const auto r = test_support::run(
      {TANDORA_BIN, "-f", sim + "/sample_list.txt", "-o", out, "-d", "10", "--model"});
  ASSERT_EQ(r.status, 0) << r.err;

  // Stacks to loci by their consensus flanks.
  const auto loci = read_table(sim + "/truth/loci.tsv");
  std::map<std::string, std::string> locus_of;
  for (const auto& row : read_table(out + "/Loci.tsv")) {
    // An empty field at the end of a line is lost when the table is read, so such a row lacks a
    // column and at() would throw.
    if (row.size() < 5) continue;
    for (const auto& l : loci) {
      const std::string before = l.at("forward_primer") + l.at("left_flank");
      // Both strings run along the forward strand, which is why the reverse primer is complemented
      // here.
      const std::string after = l.at("right_flank") + reverse_complement(l.at("reverse_primer"));
      const std::string& left = row.at("left_flank");
      const std::string& right = row.at("right_flank");
      // One difference is allowed on the right because a flank variant may change a base there.
      // Only the length that both strings share is compared.
      int differences = 0;
      for (std::size_t k = 0; k < right.size() && k < after.size(); ++k)
        differences += right[k] != after[k];
      // The left flank must match the end of before exactly: with 50 and 20 bases, bases 30 to 49
      // are compared. The size test comes first because the subtraction would otherwise wrap
      // around.
      if (before.size() >= left.size() &&
          before.compare(before.size() - left.size(), left.size(), left) == 0 && differences <= 1)
        locus_of[row.at("stack")] = l.at("locus");
    }
  }
  std::map<std::pair<std::string, std::string>, std::pair<int, int>> truth;
  for (const auto& c : read_table(sim + "/truth/genotypes.tsv"))
    if (c.size() == 5)
      truth[{c.at("locus"), c.at("sample")}] = {std::stoi(c.at("allele1")),
                                                std::stoi(c.at("allele2"))};
  int called = 0, right = 0;
  std::set<std::string> loci_called;
  for (const auto& row : read_table(out + "/Genotype.txt")) {
    // Rows without a genotype are passed over before the conversion below, since std::stoi throws
    // on "Unscored". The size test must stay first to protect at().
    if (row.size() < 4 || row.at("allel1") == "0" || row.at("allel1") == "Unscored") continue;
    const auto found = locus_of.find(row.at("stack"));
    // This has to stop the test, because the iterator is dereferenced next.
    ASSERT_NE(found, locus_of.end()) << "stack " << row.at("stack") << " matches no locus";
    loci_called.insert(found->second);
    ++called;
    // The pairs are compared in order, so a call counts as right only when both alleles match in
    // their own columns.
    right += truth.at({found->second, row.at("samples")}) ==
             std::pair{std::stoi(row.at("allel1")), std::stoi(row.at("allele2"))};
  }
  EXPECT_EQ(loci_called.size(), loci.size()) << "one set of calls per locus";
  // 10 loci and 3 x 4 index pairs make 120 combinations. Requiring more than 80 calls keeps the
  // two wrong ones allowed below to under 3%.
  EXPECT_GT(called, 80);
  // The calls that pass the quality threshold are right but for the rare unlucky draw.
  EXPECT_GE(right, called - 2);
}

}  // namespace

// Shapes of real loci: each appears in the reads as the truth describes it, and the options at 0
// change nothing. The reads here carry no sequencing errors, so every read can be checked
// against the truth base by base.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ampsim_run.h"
#include "simulator/genotyper_scan.h"
#include "test_support.h"

using namespace ampsim_test;
using test_support::TempDir;

namespace {

using Row = std::map<std::string, std::string>;
constexpr int kBeforePrimer = 26;  // index and tail in front of the forward primer

// Reverses a copy, then complements it in place: AACG becomes GCAA, then CGTT. Whatever is not A,
// C or G turns into A, so the input must be upper-case bases only.
std::string reverse_complement(const std::string& s) {
  std::string out(s.rbegin(), s.rend());
  for (char& c : out) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A';
  return out;
}

// Turns a comma-separated column into integers in the order written, so "18,20,22" gives 18, 20,
// 22. A field that doesn't start with a number makes stoi throw. Callers that take front() and
// back() as the smallest and largest value rely on the table listing them in ascending order.
std::vector<int> numbers(const std::string& list) {
  std::vector<int> out;
  for (const std::string& v : split(list, ',')) out.push_back(std::stoi(v));
  return out;
}

// An absent column throws instead of reading as 0, so a renamed or cut column fails the test
// instead of passing as a zero count.
int number(const Row& row, const std::string& column) { return std::stoi(row.at(column)); }

// Searches the free text of the structure column, where one locus may name several shapes. The
// strings passed in must match the simulator's wording exactly.
bool has(const Row& locus, const std::string& shape) {
  return locus.at("structure").find(shape) != std::string::npos;
}

// Sample standard deviation, dividing by n - 1: for 1 and 3 the squares sum to 2 and the result is
// about 1.41. It needs at least two values, since one value gives 0 / 0; the caller asserts the
// list's size first.
double sd(const std::vector<double>& x) {
  double mean = 0, square = 0;
  for (double v : x) mean += v;
  mean /= static_cast<double>(x.size());
  for (double v : x) square += (v - mean) * (v - mean);
  return std::sqrt(square / static_cast<double>(x.size() - 1));
}

// Pearson's coefficient from plain sums, because the factor 1 / n cancels between numerator and
// denominator. Both lists must be of equal length and paired by index. A constant list gives NaN,
// which fails any EXPECT_GT on the result.
double correlation(const std::vector<double>& x, const std::vector<double>& y) {
  double mx = 0, my = 0;
  for (std::size_t i = 0; i < x.size(); ++i) mx += x[i], my += y[i];
  mx /= static_cast<double>(x.size());
  my /= static_cast<double>(y.size());
  double sxy = 0, sxx = 0, syy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
    syy += (y[i] - my) * (y[i] - my);
  }
  return sxy / std::sqrt(sxx * syy);
}

// The options that must leave a run untouched at 0. An option added to the simulator is covered by
// the next test only once it is listed here.
const std::vector<std::string> kRealShapes = {
    "--motif-confusion", "--paralog",       "--homopolymer-locus", "--dimer-locus",
    "--long-alleles",    "--short-alleles", "--overdispersion",    "--weak-alleles"};

// Runs the same base options twice, the second time with each shape option spelled out as 0, and
// compares reads and truth tables as whole files, so a single changed base or count fails.
TEST(RealShapes, AtZeroTheyChangeNothing) {
  TempDir t;
  const std::vector<std::string> base = {"-s", "3", "-n", "3000", "-l", "6", "-f", "2", "-r", "3"};
  std::vector<std::string> zero = base;
  for (const std::string& option : kRealShapes) zero.insert(zero.end(), {option, "0"});
  ASSERT_EQ(ampsim(t / "plain", base).status, 0);
  ASSERT_EQ(ampsim(t / "zero", zero).status, 0);
  for (const char* file : {"R1.fastq", "R2.fastq", "primers.txt", "truth/pairs.tsv",
                           "truth/loci.tsv", "truth/genotypes.tsv", "reads/S01.fastq"})
    EXPECT_EQ(test_support::read_file(t / "plain" + "/" + file),
              test_support::read_file(t / "zero" + "/" + file))
        << file;
  // The paralog table is left out altogether when no paralogs are asked for, not written with a
  // header alone.
  EXPECT_FALSE(std::filesystem::exists(t / "zero" + "/truth/paralog_loci.tsv"));
}

TEST(RealShapes, SameFilesWhateverTheThreadsAndTheUsualGenotypeTruth) {
  TempDir t;
  const std::vector<std::string> shapes = {"-s",
                                           "5",
                                           "-n",
                                           "9000",
                                           "-l",
                                           "8",
                                           "-f",
                                           "2",
                                           "-r",
                                           "3",
                                           "-L",
                                           "177",
                                           "--motif-confusion",
                                           "0.3",
                                           "--paralog",
                                           "0.3",
                                           "--dimer-locus",
                                           "0.2",
                                           "--long-alleles",
                                           "0.3",
                                           "--overdispersion",
                                           "0.1",
                                           "--weak-alleles",
                                           "0.2"};
  // The two runs differ in the thread count alone, so any difference between their files comes
  // from how the work is divided.
  std::vector<std::string> one = shapes, three = shapes;
  one.insert(one.end(), {"-t", "1"});
  three.insert(three.end(), {"-t", "3"});
  ASSERT_EQ(ampsim(t / "one", one).status, 0);
  ASSERT_EQ(ampsim(t / "three", three).status, 0);
  for (const char* file : {"R1.fastq", "truth/pairs.tsv", "truth/genotype_details.tsv",
                           "truth/paralog_genotypes.tsv", "reads/S02.fastq"})
    EXPECT_EQ(test_support::read_file(t / "one" + "/" + file),
              test_support::read_file(t / "three" + "/" + file))
        << file;
  // The workflow's report reads genotypes.tsv: its columns stay the usual ones.
  const std::string genotypes = test_support::read_file(t / "one" + "/truth/genotypes.tsv");
  EXPECT_EQ(genotypes.substr(0, genotypes.find('\n')), "locus\tsample\tallele1\tallele2\tpairs");
}

// Each pair is tried in a run of its own, so one refusal can't hide another. The values cover too
// large, negative and not a number; --overdispersion refuses 0.6 although it is below 1.
TEST(RealShapes, RejectValuesOutOfRange) {
  TempDir t;
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"--paralog", "1.5"},
                                             {"--overdispersion", "0.6"},
                                             {"--weak-alleles", "-0.1"},
                                             {"--dimer-locus", "x"}})
    EXPECT_EQ(ampsim(t / "run", bad).status, 1) << bad[0] << ' ' << bad[1];
}

// One run with every structural shape, no stutter and no errors: each SSR or paralog pair's
// forward read holds its product's primer, left flank, a region of one of its cell's alleles and
// the right flank; the truth's per-allele counts, dimers, censoring and lengths between the
// primers agree with the reads.
class StructuralShapes : public testing::Test {
 protected:
  // Runs the simulator once for the whole suite, since both tests only read its files. The members
  // are static because gtest calls this before any fixture object exists.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    sim_ = *dir_ / "sim";
    // Error, stutter and index damage scales of 0 are what allow exact comparisons: a read's
    // repeat length must then equal an allele, and primers and flanks must match base by base.
    const test_support::RunResult r = ampsim(sim_, {"-s",
                                                    "6",
                                                    "-n",
                                                    "30000",
                                                    "-l",
                                                    "16",
                                                    "-f",
                                                    "2",
                                                    "-r",
                                                    "4",
                                                    "-L",
                                                    "177",
                                                    "--error-scale",
                                                    "0",
                                                    "--stutter-scale",
                                                    "0",
                                                    "--index-damage",
                                                    "0",
                                                    "--motif-confusion",
                                                    "0.2",
                                                    "--homopolymer-locus",
                                                    "0.2",
                                                    "--long-alleles",
                                                    "0.2",
                                                    "--short-alleles",
                                                    "0.25",
                                                    "--paralog",
                                                    "0.3",
                                                    "--dimer-locus",
                                                    "0.2"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  static void TearDownTestSuite() { delete dir_; }
  // Holds the output folder from the suite's set-up to its tear-down; sim_ is a path inside it, so
  // both tests need it alive.
  static TempDir* dir_;
  static std::string sim_;
};
TempDir* StructuralShapes::dir_ = nullptr;
std::string StructuralShapes::sim_;

// Works in three passes: it loads the truth tables into maps by locus and by locus and sample,
// walks the pairs while checking each read and counting it in seen, then compares those counts
// with the truth's.
TEST_F(StructuralShapes, ReadsAndTruthAgree) {
  std::map<std::string, Row> locus, paralog;
  for (const Row& l : read_table(sim_ + "/truth/loci.tsv")) locus[l.at("locus")] = l;
  for (const Row& p : read_table(sim_ + "/truth/paralog_loci.tsv")) paralog[p.at("locus")] = p;
  std::map<std::pair<std::string, std::string>, Row> cell, paralog_cell;
  // Rows with five or fewer filled columns are skipped here and in the paralog table, because the
  // lookups below need the full set.
  for (const Row& c : read_table(sim_ + "/truth/genotype_details.tsv"))
    if (c.size() > 5) cell[{c.at("locus"), c.at("sample")}] = c;
  for (const Row& c : read_table(sim_ + "/truth/paralog_genotypes.tsv"))
    if (c.size() > 5) paralog_cell[{c.at("locus"), c.at("sample")}] = c;
  // Each shape must occur in at least one locus; otherwise the checks behind has() would pass
  // without having tested anything.
  for (const char* shape : {"motif confusion", "homopolymer", "long alleles", "short allele",
                            "primer dimers", "paralog"}) {
    int loci = 0;
    for (const auto& [name, l] : locus) loci += has(l, shape);
    EXPECT_GT(loci, 0) << shape;
  }

  const std::vector<FastqRecord> r1 = read_fastq(sim_ + "/R1.fastq");
  const std::vector<FastqRecord> r2 = read_fastq(sim_ + "/R2.fastq");
  const std::vector<Row> pairs = read_table(sim_ + "/truth/pairs.tsv");
  // Row i of pairs.tsv is matched to record i of the read files by position alone, so the counts
  // must agree before any indexing.
  ASSERT_EQ(pairs.size(), r1.size());
  // Counted from the reads, per locus and sample: pairs at allele1 and allele2, dimers, paralog.
  std::map<std::pair<std::string, std::string>, std::array<int, 4>> seen;
  std::map<std::string, std::array<int, 2>> dimer_share;  // per locus: dimers, all
  int censored = 0, whole = 0, checked = 0;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const Row& p = pairs[i];
    // Off-target pairs are left out before the locus lookup and don't count towards the dimer
    // shares either.
    if (p.at("kind") == "offtarget") continue;
    // Picks the mate that starts on the forward-primer side: R1 for FR, R2 otherwise. All
    // positions below are counted along this read.
    const std::string& read = p.at("orientation") == "FR" ? r1[i].seq : r2[i].seq;
    const std::pair key{p.at("locus"), p.at("sample")};
    const Row& l = locus.at(p.at("locus"));
    // Element 1 counts every pair of the locus that is on target, paralog pairs and dimers
    // included; it is the denominator of the dimer share.
    ++dimer_share[p.at("locus")][1];
    if (p.at("kind") == "dimer") {
      ++seen[key][2];
      ++dimer_share[p.at("locus")][0];
      const std::string tail = reverse_complement(l.at("reverse_primer"));
      // A dimer is the forward primer followed almost at once by the reverse primer's reverse
      // complement. The search starts right behind the forward primer; with a 20-base primer the
      // tail must begin at position 46 to 50. If it isn't found, npos fails the upper bound below.
      const std::size_t at = read.find(tail, kBeforePrimer + l.at("forward_primer").size());
      EXPECT_EQ(read.compare(kBeforePrimer, l.at("forward_primer").size(), l.at("forward_primer")),
                0);
      EXPECT_LE(at, kBeforePrimer + l.at("forward_primer").size() + 4) << p.at("pair");
      continue;
    }
    const bool from_paralog = p.at("kind") == "paralog";
    ASSERT_TRUE(!from_paralog || paralog.count(p.at("locus"))) << p.at("pair");
    // A paralog pair is checked against its own flanks and its own genotype in the same sample,
    // not those of the locus it was read with.
    const Row& product = from_paralog ? paralog.at(p.at("locus")) : l;
    const Row& truth = from_paralog ? paralog_cell.at(key) : cell.at(key);
    const int length = number(p, "repeat_bases");
    // A homozygote's pairs all land in slot 0, because allele1 is tried first. Any length other
    // than allele1 is taken as slot 1 and must then equal allele2, which the next assertion
    // enforces.
    const int slot = length == number(truth, "allele1") ? 0 : 1;
    ASSERT_EQ(length, number(truth, slot == 0 ? "allele1" : "allele2")) << p.at("pair");
    ++seen[key][from_paralog ? 3 : slot];
    const std::string before = product.at("forward_primer") + product.at("left_flank");
    ASSERT_EQ(read.compare(kBeforePrimer, before.size(), before), 0) << p.at("pair");
    // The repeat starts behind the 26 bases in front of the primer, the primer and the left flank;
    // a 20-base primer and a 30-base flank put it at position 76.
    const std::size_t region = kBeforePrimer + before.size();
    const std::size_t size = static_cast<std::size_t>(length);
    // The read measures the allele where 16 of its bases follow the region.
    const bool measured = region + size + 16 <= read.size();
    // From a start at 76, a 177-base read measures alleles of up to 85 bases, as 76 + 85 + 16 =
    // 177; one of 86 must be marked as censored. Paralog pairs skip the flag's check but still
    // count in censored.
    if (!from_paralog) {
      EXPECT_EQ(truth.at(slot == 0 ? "censored1" : "censored2"), measured ? "0" : "1")
          << p.at("pair");
    }
    censored += !measured;
    if (measured) {
      // Finding the flank exactly behind the region proves that the region has the stated length.
      // The right flank must hold at least 16 bases for this to match.
      EXPECT_EQ(read.substr(region + size, 16), product.at("right_flank").substr(0, 16))
          << p.at("pair");
      ++checked;
    }
    // Where the whole amplicon fits, it ends with the reverse primer.
    const auto amplicon =
        static_cast<std::size_t>(number(truth, slot == 0 ? "amplicon1" : "amplicon2"));
    // The amplicon is counted from the first base of the forward primer to the last base of the
    // reverse primer. One of 140 bases ends at position 166, so a 20-base reverse primer is
    // expected from 146 on.
    if (kBeforePrimer + amplicon <= read.size()) {
      const std::string tail = reverse_complement(product.at("reverse_primer"));
      EXPECT_EQ(read.substr(kBeforePrimer + amplicon - tail.size(), tail.size()), tail);
      ++whole;
    }
    // substr stops at the end of the read, so seq is shorter than size when the region runs past
    // it.
    const std::string seq = read.substr(region, size);
    if (!from_paralog && has(l, "homopolymer")) {
      // A(n) then an invariant dinucleotide x5.
      const std::string& unit = l.at("unit");
      // An 18-base region is checked as 8 bases of the run and 10 of the dinucleotide part. size
      // is unsigned, so a region under 10 bases would wrap around; the other test of this suite
      // requires at least 18.
      EXPECT_EQ(seq.substr(0, size - 10), std::string(size - 10, unit[0])) << p.at("pair");
      // The expected bases are the ten characters after ")n" in the structure text; in
      // "(A)nCTCTCTCTCT" they are CTCTCTCTCT.
      EXPECT_EQ(seq.substr(size - 10),
                l.at("structure").substr(l.at("structure").find(")n") + 2, 10));
    }
  }
  // These floors make sure that the conditional checks above ran often enough to mean something.
  EXPECT_GT(checked, 10000);
  EXPECT_GT(censored, 100) << "long alleles that the read does not measure";
  EXPECT_GT(whole, 1000);

  // The truth's counts are the reads'.
  for (const auto& [key, c] : cell) {
    // Indexing seen creates zeros for a cell that no read reached, so the truth must report zero
    // pairs there too.
    const std::array<int, 4>& s = seen[key];
    // Equal alleles can't be told apart by length: a homozygote with 40 pairs is seen as 40 and 0,
    // so only the sum is compared for it.
    if (c.at("allele1") != c.at("allele2")) {
      EXPECT_EQ(number(c, "pairs1"), s[0]) << key.first << ' ' << key.second;
      EXPECT_EQ(number(c, "pairs2"), s[1]) << key.first << ' ' << key.second;
    }
    EXPECT_EQ(number(c, "pairs"), s[0] + s[1]);
    EXPECT_EQ(number(c, "dimers"), s[2]);
    const auto found = paralog_cell.find(key);
    // A cell without a paralog row must have no paralog pairs among the reads.
    EXPECT_EQ(found == paralog_cell.end() ? 0 : number(found->second, "pairs"), s[3]);
  }
  for (const auto& [name, l] : locus) {
    // A locus without any pair would give 0 / 0, and NaN fails either comparison below. The wide
    // gap between 0.7 and 0.05 separates loci swamped by dimers from those with a few by chance.
    const double share = static_cast<double>(dimer_share[name][0]) / dimer_share[name][1];
    if (has(l, "primer dimers"))
      EXPECT_GT(share, 0.7) << name;
    else
      EXPECT_LT(share, 0.05) << name;
  }
}

// Checks the design recorded in the truth tables rather than the reads; only the motif confusion
// part builds sequences, one per allele, and passes them to the genotyper's scan.
TEST_F(StructuralShapes, EachLocusHasItsDesignedAlleles) {
  std::map<std::string, Row> paralog;
  for (const Row& p : read_table(sim_ + "/truth/paralog_loci.tsv")) paralog[p.at("locus")] = p;
  std::map<std::string, std::set<int>> sampled, paralog_sampled;
  std::map<std::string, int> present, samples;
  for (const Row& c : read_table(sim_ + "/truth/genotype_details.tsv"))
    if (number(c, "pairs") > 0) {
      // Only cells with at least one pair add their alleles, so sampled tells which alleles belong
      // to a sample that was actually read.
      sampled[c.at("locus")].insert(number(c, "allele1"));
      sampled[c.at("locus")].insert(number(c, "allele2"));
    }
  for (const Row& c : read_table(sim_ + "/truth/paralog_genotypes.tsv")) {
    ++samples[c.at("locus")];
    // An allele1 of "0" marks a sample without the paralog; the comparison adds 1 for each sample
    // that has it.
    present[c.at("locus")] += c.at("allele1") != "0";
  }
  for (const Row& l : read_table(sim_ + "/truth/loci.tsv")) {
    const std::string& name = l.at("locus");
    const std::vector<int> alleles = numbers(l.at("allele_bases"));
    const std::vector<int> amplicons = numbers(l.at("amplicon_bases"));
    const int unit = static_cast<int>(l.at("unit").size());
    if (has(l, "motif confusion")) {
      // A dinucleotide in 2-base steps that the genotyper's scan names with another unit.
      EXPECT_EQ(unit, 2) << name;
      for (int a : alleles) EXPECT_EQ((a - alleles[0]) % 2, 0) << name;
      const std::string before = l.at("forward_primer") + l.at("left_flank");
      const std::string after = l.at("right_flank") + reverse_complement(l.at("reverse_primer"));
      const std::string& structure = l.at("structure");
      // The offset 17 is the length of "motif confusion: ". The pattern runs to the next
      // semicolon, or to the end of the text if there is none, because substr cuts an oversized
      // count.
      const std::size_t from = structure.find("motif confusion: ") + 17;
      const std::string pattern = structure.substr(from, structure.find(';', from) - from);
      const std::size_t open = pattern.find('(');
      // The five characters skipped are a two-base unit in brackets and the n: "AG(AC)nTT" splits
      // into the prefix AG and the suffix TT.
      const std::string prefix = pattern.substr(0, open), suffix = pattern.substr(open + 5);
      for (int a : alleles) {
        std::string region = prefix;
        // k starts at the length of the fixed parts and grows by one unit per turn. With 4 fixed
        // bases and an allele of 24, k takes 4, 6 and so on to 22, which adds ten units: 4 + 20 =
        // 24.
        for (std::size_t k = prefix.size() + suffix.size(); k < static_cast<std::size_t>(a); k += 2)
          region += l.at("unit");
        region += suffix;
        ASSERT_EQ(region.size(), static_cast<std::size_t>(a)) << name;
        // The region is scanned between its real flanks and primers, because the scan's answer may
        // depend on the neighbouring bases. It must report something, but no two-base hit with a
        // known motif.
        const std::vector<simulator::RepeatHit> hits =
            simulator::scan_repeats(before + region + after);
        EXPECT_FALSE(hits.empty()) << name;
        for (const simulator::RepeatHit& h : hits)
          EXPECT_TRUE(h.unit != 2 || h.motif == "unk") << name << ' ' << h.motif;
      }
    }
    if (has(l, "homopolymer")) {
      EXPECT_EQ(unit, 1) << name;
      EXPECT_GE(alleles.front(), 18) << name;  // 8 or more bases of the run and 10 more
    }
    if (has(l, "short allele")) {
      EXPECT_GE(alleles[0], 8) << name;
      EXPECT_LE(alleles[0], 10) << name;
      // The next allele must be at least two units longer: with a dinucleotide, a short allele of
      // 10 needs 14 or more beside it.
      EXPECT_GE(alleles[1] - alleles[0], 2 * unit) << name;
      EXPECT_TRUE(sampled[name].count(alleles[0])) << name << ": the short allele has reads";
    }
    if (has(l, "paralog")) {
      // Its own lengths between the primers, clear of the locus's, in most samples.
      const std::vector<int> own = numbers(paralog.at(name).at("amplicon_bases"));
      // The two length ranges must not overlap at all, so a product's length tells which copy it
      // came from.
      EXPECT_TRUE(own.front() > amplicons.back() || own.back() < amplicons.front()) << name;
      EXPECT_EQ(paralog.at(name).at("forward_primer"), l.at("forward_primer"));
      // A duplicate: flanks of the same length that differ in a few bases.
      for (const char* flank : {"left_flank", "right_flank"}) {
        // From here to the end of the loop, own is the paralog's flank and hides the list of
        // lengths above.
        const std::string& own = paralog.at(name).at(flank);
        ASSERT_EQ(own.size(), l.at(flank).size());
        int differences = 0;
        for (std::size_t k = 0; k < own.size(); ++k) differences += own[k] != l.at(flank)[k];
        EXPECT_GE(differences, 2) << name << ' ' << flank;
        // Integer division: a flank of 30 bases may differ in 2 to 7 places.
        EXPECT_LE(differences, static_cast<int>(own.size()) / 4) << name << ' ' << flank;
      }
      // Integer arithmetic again: with 8 samples at least 6 must carry the paralog.
      EXPECT_GE(present[name], samples[name] * 3 / 4) << name;
    }
    // Primers and flanks add the same number of bases to each allele: with 20 + 30 + 30 + 20, an
    // allele of 24 has an amplicon of 124. The two lists must therefore be in the same order.
    for (std::size_t i = 0; i < alleles.size(); ++i)
      EXPECT_EQ(amplicons[i] - alleles[i],
                static_cast<int>(l.at("forward_primer").size() + l.at("left_flank").size() +
                                 l.at("right_flank").size() + l.at("reverse_primer").size()));
  }
}

// Over-dispersed shares and stutter, and weak second alleles: the spread is there in the truth
// and in the reads.
TEST(RealShapes, SharesAndStutterVaryBetweenSamplesAndSomeSecondAllelesAreWeak) {
  TempDir t;
  const std::string sim = t / "sim";
  // 80000 pairs over 24 samples and 4 loci come to about 830 per cell, enough to estimate a share
  // or a stutter rate in each one. Stutter keeps its default scale here, unlike in the structural
  // run.
  ASSERT_EQ(ampsim(sim, {"-s",
                         "8",
                         "-n",
                         "80000",
                         "-l",
                         "4",
                         "-f",
                         "4",
                         "-r",
                         "6",
                         "--error-scale",
                         "0",
                         "--index-damage",
                         "0",
                         "--dropout",
                         "0",
                         "--overdispersion",
                         "0.1",
                         "--weak-alleles",
                         "0.3"})
                .status,
            0);
  std::map<std::string, Row> locus;
  for (const Row& l : read_table(sim + "/truth/loci.tsv")) locus[l.at("locus")] = l;
  // Per cell the pairs one unit below allele1, counted from the reads.
  std::map<std::pair<std::string, std::string>, int> below;
  std::map<std::pair<std::string, std::string>, int> at;
  std::map<std::pair<std::string, std::string>, Row> cell;
  for (const Row& c : read_table(sim + "/truth/genotype_details.tsv"))
    if (c.size() > 5) cell[{c.at("locus"), c.at("sample")}] = c;
  for (const Row& p : read_table(sim + "/truth/pairs.tsv")) {
    if (p.at("kind") != "ssr") continue;
    const std::pair key{p.at("locus"), p.at("sample")};
    const int unit = static_cast<int>(locus.at(p.at("locus")).at("unit").size());
    const int a = number(cell.at(key), "allele1");
    // A pair one unit short counts as stutter: for an allele of 30 and a two-base unit, that is a
    // length of 28. Longer or much shorter products enter neither count.
    below[key] += number(p, "repeat_bases") == a - unit;
    at[key] += number(p, "repeat_bases") == a;
  }
  std::vector<double> shares, read_shares, truth_shares, stutter, read_stutter;
  int hets = 0, weak = 0;
  for (const auto& [key, c] : cell) {
    const int pairs1 = number(c, "pairs1"), pairs2 = number(c, "pairs2");
    const bool het = c.at("allele1") != c.at("allele2");
    // A cell marked weak must be a heterozygote with fewer than 7 pairs on one allele and at least
    // 7 on the other.
    if (c.at("weak") == "1") {
      ++weak;
      EXPECT_TRUE(het);
      EXPECT_LT(std::min(pairs1, pairs2), 7);
      EXPECT_GE(std::max(pairs1, pairs2), 7);
    }
    // From 100 pairs on, the sampling error of a share is at most sqrt(0.25 / 100) = 0.05, small
    // beside the spread being tested.
    if (het && pairs1 + pairs2 >= 100) {
      ++hets;
      const double share = std::stod(c.at("share1"));
      // Weakened cells and near-extreme shares are kept out, since they would widen the spread for
      // a reason other than over-dispersion.
      if (std::min(pairs1, pairs2) >= 7 && share > 0.03 && share < 0.97) {
        shares.push_back(share);
        read_shares.push_back(static_cast<double>(pairs1) / (pairs1 + pairs2));
      }
    }
    // Only homozygotes are used, because in a heterozygote the other allele's reads may lie one
    // unit below allele1. With 135 pairs at the allele and 15 below it, the observed rate is 0.1.
    if (!het && at[key] + below[key] >= 150) {
      stutter.push_back(std::stod(c.at("stutter")));
      read_stutter.push_back(static_cast<double>(below[key]) / (at[key] + below[key]));
    }
  }
  // Shares from a beta of intra-class correlation 0.1: SD sqrt(0.1 / 4) = 0.16, against 0.09
  // for the default 0.5 +- 0.15.
  ASSERT_GT(shares.size(), 15u);
  // The lower bound lies above the default's 0.09, so a run that ignored the option would fail it.
  EXPECT_GT(sd(shares), 0.11);
  EXPECT_LT(sd(shares), 0.22);
  EXPECT_GT(correlation(shares, read_shares), 0.9);
  ASSERT_GT(stutter.size(), 10u);
  EXPECT_GT(sd(stutter), 0.03);
  EXPECT_GT(correlation(stutter, read_stutter), 0.8);
  // A third of the heterozygotes made weak, most of them show it.
  EXPECT_GE(weak, hets / 8);
  // weak counts cells of any depth while hets holds only those with 100 pairs or more, hence the
  // wide bounds: 48 such heterozygotes allow 6 to 24 weak cells.
  EXPECT_LE(weak, hets / 2);
}

// Reads as a benchtop run writes them: 151 bases from the forward primer.
TEST(RealShapes, ReadsOf151BasesFromTheForwardPrimer) {
  TempDir t;
  const std::string sim = t / "sim";
  ASSERT_EQ(ampsim(sim, {"-s", "2", "-n", "2000", "-l", "6", "-f", "1", "-r", "2", "-L", "177",
                         "--index-damage", "0", "--error-scale", "0", "--long-alleles", "0.5"})
                .status,
            0);
  std::set<std::string> primers;
  for (const Row& l : read_table(sim + "/truth/loci.tsv")) primers.insert(l.at("forward_primer"));
  std::size_t longest = 0;
  for (const FastqRecord& r : read_fastq(sim + "/reads/S01.fastq")) {
    longest = std::max(longest, r.seq.size());
    bool starts = false;
    // A read passes if it begins with any locus's forward primer; a read shorter than the primer
    // never compares equal.
    for (const std::string& p : primers) starts |= r.seq.compare(0, p.size(), p) == 0;
    EXPECT_TRUE(starts) << r.seq;
  }
  // 177 bases less the 26 in front of the primer leave 151. Shorter reads are allowed, but at
  // least one must have the full length.
  EXPECT_EQ(longest, 151u);
}

}  // namespace

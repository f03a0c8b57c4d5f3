/*
 * Runs the simulator into temporary directories and checks the files it leaves against each other
 * and against its own truth tables. The helpers load those files into maps and compute reverse
 * complements and edit distances apart from the simulator, so its mistakes are not repeated here.
 * Row i of the pairs table belongs to record i of both FASTQ files, and the comparison of reads
 * with truth rests on that order. Other tests cover repeatability, compression, the spacing of
 * designed sequences, samples without reads and refused arguments.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <edlib.h>

#include "ampsim_run.h"
#include "test_support.h"

using namespace ampsim_test;
using test_support::TempDir;

namespace {

// Both tails are 18 bases long. Behind an 8-base index they end at base 26, the offset that the
// read checks use.
const std::string kM13F = "TGTAAAACGACGGCCAGT";
const std::string kM13R = "CAGGAAACAGCTATGACC";

std::string revcomp(const std::string& s) {
  std::string out(s.rbegin(), s.rend());
  for (char& c : out) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : c == 'T' ? 'A' : 'N';
  return out;
}

// Levenshtein distance, from edlib rather than the simulator's own code.
int edits(const std::string& a, const std::string& b) {
  // The default configuration aligns both strings end to end with no upper limit on the distance,
  // so the result is exact.
  EdlibAlignResult r = edlibAlign(a.data(), static_cast<int>(a.size()), b.data(),
                                  static_cast<int>(b.size()), edlibDefaultAlignConfig());
  const int d = r.editDistance;
  // The result can own memory that edlib allocated, so the distance is copied out before it is
  // released.
  edlibFreeAlignResult(r);
  return d;
}

// name -> sequence from a two-column table with a header line.
std::map<std::string, std::string> index_table(const std::string& path) {
  std::vector<std::string> lines = split(read_any(path), '\n');
  // at() throws on an empty list, so a missing or empty table fails here and not later as a
  // puzzling lookup.
  EXPECT_EQ(lines.at(0), "ID Sequence");
  std::map<std::string, std::string> out;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = split(lines[i], ' ');
    out[f.at(0)] = f.at(1);
  }
  return out;
}

// The whole output tree except the command line and the sample list, which name the directory.
std::map<std::string, std::string> tree(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    // Keys are relative to dir, so that trees from two different directories can be compared
    // directly.
    const std::string rel = std::filesystem::relative(e.path(), dir).string();
    if (rel != "command.txt" && rel != "sample_list.txt")
      out[rel] = test_support::read_file(e.path().string());
  }
  return out;
}

TEST(Ampsim, SameSeedSameFilesWhateverTheThreads) {
  TempDir t;
  const std::vector<std::string> args = {"-n", "9000", "-l", "3", "-f", "2",
                                         "-r", "3",    "-s", "5", "-z"};
  std::vector<std::string> one = args, four = args, other = args;
  one.insert(one.end(), {"-t", "1"});
  four.insert(four.end(), {"-t", "4"});
  // Element 9 is the value behind "-s"; adding options ahead of it in args would make this change
  // a different one.
  other[9] = "6";
  ASSERT_EQ(ampsim(t / "a", one).status, 0);
  ASSERT_EQ(ampsim(t / "b", four).status, 0);
  ASSERT_EQ(ampsim(t / "c", other).status, 0);
  const auto a = tree(t / "a");
  EXPECT_EQ(a, tree(t / "b"));
  EXPECT_NE(a.at("R1.fastq.gz"), tree(t / "c").at("R1.fastq.gz"));
  // More than two blocks of pairs, so several gzip members follow each other.
  EXPECT_EQ(read_fastq(t / "a/R1.fastq.gz").size(), 9000u);
}

TEST(Ampsim, GzipHoldsTheSameTextAsPlain) {
  TempDir t;
  const std::vector<std::string> args = {"-n", "5000", "-l", "2", "-f", "2", "-r", "2", "-t", "2"};
  std::vector<std::string> packed = args;
  packed.push_back("-z");
  ASSERT_EQ(ampsim(t / "plain", args).status, 0);
  ASSERT_EQ(ampsim(t / "gz", packed).status, 0);
  for (const char* name : {"R1.fastq", "R2.fastq", "truth/pairs.tsv", "reads/S01.fastq"}) {
    const std::string plain = test_support::read_file(t / ("plain/" + std::string(name)));
    // Without this check a missing .gz file, which reads as empty, could match an empty plain
    // file.
    EXPECT_FALSE(plain.empty()) << name;
    EXPECT_EQ(read_any(t / ("gz/" + std::string(name) + ".gz")), plain) << name;
  }
}

// Error-free reads show the molecule as designed: index, tail, primer, insert, and the other
// end reverse complemented, in the orientation the truth gives.
TEST(Ampsim, ReadsFollowTheTruth) {
  TempDir t;
  // With errors and index damage switched off, the reads can be compared base by base with the
  // designed molecule.
  ASSERT_EQ(ampsim(t / "r", {"-n", "3000", "-l", "4", "-f", "3", "-r", "4", "-L", "300",
                             "--error-scale", "0", "--index-damage", "0"})
                .status,
            0);
  const std::string d = t / "r";
  const auto fwd = index_table(d + "/forward_index.txt");
  const auto rev = index_table(d + "/reverse_index.txt");
  std::map<std::string, std::pair<std::string, std::string>> sample_index;
  for (const std::string& line : split(read_any(d + "/samples.txt"), '\n')) {
    const auto f = split(line, ' ');
    // Each sample row names its forward and reverse index; they are resolved to sequences here,
    // and an unknown name throws.
    sample_index[f.at(0)] = {fwd.at(f.at(1)), rev.at(f.at(2))};
  }
  std::map<std::string, std::map<std::string, std::string>> loci;
  for (const auto& row : read_table(d + "/truth/loci.tsv")) loci[row.at("locus")] = row;
  const auto truth = read_table(d + "/truth/pairs.tsv");
  const auto r1 = read_fastq(d + "/R1.fastq");
  const auto r2 = read_fastq(d + "/R2.fastq");
  ASSERT_EQ(truth.size(), 3000u);
  // The loop below indexes both read lists by the truth row, without bounds checks, so a
  // difference in size has to stop the test.
  ASSERT_EQ(r1.size(), 3000u);
  ASSERT_EQ(r2.size(), 3000u);
  std::set<std::string> kinds;
  int read_through = 0;
  for (std::size_t i = 0; i < truth.size(); ++i) {
    const auto& p = truth[i];
    kinds.insert(p.at("kind"));
    EXPECT_EQ(r1[i].header, "@" + p.at("pair") + " 1:N:0");
    EXPECT_EQ(r2[i].header, "@" + p.at("pair") + " 2:N:0");
    EXPECT_EQ(r1[i].seq.size(), 300u);
    EXPECT_EQ(r1[i].qual.size(), 300u);
    const auto& [f, r] = sample_index.at(p.at("sample"));
    // In an RF pair R1 starts from the reverse end. Swapping the reads here lets the remaining
    // checks ignore orientation.
    const bool rf = p.at("orientation") == "RF";
    const std::string& forward_read = rf ? r2[i].seq : r1[i].seq;
    const std::string& reverse_read = rf ? r1[i].seq : r2[i].seq;
    ASSERT_EQ(forward_read.substr(0, 26), f + kM13F) << p.at("pair");
    ASSERT_EQ(reverse_read.substr(0, 26), r + kM13R) << p.at("pair");
    // Off-target pairs are held only to their index and tail; what follows needs the primers of a
    // locus.
    if (p.at("kind") == "offtarget") continue;
    const auto& l = loci.at(p.at("locus"));
    EXPECT_EQ(forward_read.substr(26, l.at("forward_primer").size()), l.at("forward_primer"));
    EXPECT_EQ(reverse_read.substr(26, l.at("reverse_primer").size()), l.at("reverse_primer"));
    // For a dimer this stays the forward primer alone, so the reverse primer follows it directly.
    std::string insert = l.at("forward_primer");
    if (p.at("kind") == "ssr") {
      // The truth gives the repeat in bases: 24 bases of a 2-base unit make 12 copies.
      const int units = std::stoi(p.at("repeat_bases")) / static_cast<int>(l.at("unit").size());
      insert += l.at("left_flank");
      for (int k = 0; k < units; ++k) insert += l.at("unit");
      insert += l.at("right_flank");
    }
    const std::string molecule =
        f + kM13F + insert + revcomp(l.at("reverse_primer")) + revcomp(r + kM13R);
    // Where the molecule is shorter than the read, the read runs on into the other end.
    EXPECT_EQ(forward_read.substr(0, std::min<std::size_t>(300, molecule.size())),
              molecule.substr(0, 300));
    // A dimer with two 20-base primers is 26 + 20 + 20 + 26 = 92 bases, so a 300-base read runs
    // past its end. The count proves that such molecules did occur.
    read_through += molecule.size() < 300;
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"ssr", "dimer", "offtarget"}));
  EXPECT_GT(read_through, 0);
}

TEST(Ampsim, DesignKeepsIndexesPrimersAndTailsApart) {
  TempDir t;
  ASSERT_EQ(ampsim(t / "r", {"-n", "10", "-l", "12", "-f", "12", "-r", "16"}).status, 0);
  std::vector<std::string> indexes;
  // Forward and reverse indexes share one list, so the check below also keeps the two sets apart
  // from each other: 12 + 16 = 28.
  for (const auto& [name, seq] : index_table(t / "r/forward_index.txt")) indexes.push_back(seq);
  for (const auto& [name, seq] : index_table(t / "r/reverse_index.txt")) indexes.push_back(seq);
  ASSERT_EQ(indexes.size(), 28u);
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    EXPECT_EQ(indexes[i].size(), 8u);
    // At 3 edits apart, an index with one altered base is 1 edit from its own sequence and still
    // at least 2 from any other.
    for (std::size_t j = i + 1; j < indexes.size(); ++j)
      EXPECT_GE(edits(indexes[i], indexes[j]), 3);
  }
  const auto loci = read_table(t / "r/truth/loci.tsv");
  ASSERT_EQ(loci.size(), 12u);
  for (const auto& l : loci) {
    for (const char* which : {"forward_primer", "reverse_primer"}) {
      const std::string& p = l.at(which);
      EXPECT_GE(p.size(), 18u);
      EXPECT_LE(p.size(), 22u);
      // Only the first 18 bases are compared, the length of a tail; a full 22-base primer would
      // score at least 4 edits for its length alone.
      for (const std::string& tail : {kM13F, kM13R})
        EXPECT_GE(edits(p.substr(0, 18), tail), 8) << p;
    }
    EXPECT_GE(l.at("left_flank").size(), 30u);
    EXPECT_GE(l.at("right_flank").size(), 30u);
  }
}

TEST(Ampsim, SamplesWithoutReadsAreLeftOutOfTheSampleList) {
  TempDir t;
  // With a single locus and no dimers or off-target pairs, a row without pairs in the genotype
  // table means a sample without any reads.
  ASSERT_EQ(ampsim(t / "r", {"-n", "400", "-l", "1", "-f", "4", "-r", "5", "--dropout", "0.6",
                             "--dimer", "0", "--offtarget", "0"})
                .status,
            0);
  std::set<std::string> with_reads, listed;
  int without = 0;
  for (const auto& c : read_table(t / "r/truth/genotypes.tsv")) {
    if (std::stoi(c.at("pairs")) > 0)
      with_reads.insert(c.at("sample"));
    else
      ++without;
  }
  // If every sample had reads, the comparisons below would hold without testing the omission.
  ASSERT_GT(without, 0);
  for (const std::string& line : split(read_any(t / "r/sample_list.txt"), '\n')) {
    const auto f = split(line, '\t');
    listed.insert(f.at(0));
    EXPECT_EQ(f.at(1), t / ("r/reads/" + f.at(0) + ".fastq"));
    EXPECT_FALSE(read_fastq(f.at(1)).empty());
  }
  EXPECT_EQ(listed, with_reads);
  // The 4 x 5 indexes make samples S01 to S20, padded to two digits. Samples without reads must
  // have no file at all, besides being absent from the list.
  for (int s = 1; s <= 20; ++s) {
    const std::string name = "S" + std::string(s < 10 ? "0" : "") + std::to_string(s);
    EXPECT_EQ(std::filesystem::exists(t / ("r/reads/" + name + ".fastq")),
              with_reads.count(name) == 1)
        << name;
  }
}

TEST(Ampsim, RejectsWhatItCannotUse) {
  TempDir t;
  // A plain file stands where the "file/run" case needs a parent directory, so creating that
  // directory must fail.
  test_support::write_file(t / "file", "x");
  // Each case holds the complete command instead of going through ampsim(), which would add the
  // "-o" that the first case leaves out. The message is only a fragment to look for in stderr.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{AMPSIM_BIN}, "an output directory (-o) is required"},
      {{AMPSIM_BIN, "-o", t / "x", "-n", "ten"}, "--pairs must be a whole number"},
      {{AMPSIM_BIN, "-o", t / "x", "-n", "0"}, "--pairs must be a whole number"},
      {{AMPSIM_BIN, "-o", t / "x", "-L", "100"}, "--read-length must be a whole number from 150"},
      {{AMPSIM_BIN, "-o", t / "x", "--dimer", "0.7"}, "--dimer must be a number"},
      {{AMPSIM_BIN, "-o", t / "x", "-f", "2", "-r", "2", "-S", "5"},
       "5 samples need more than the 4"},
      {{AMPSIM_BIN, "-o", t / "x", "extra"}, "unexpected argument \"extra\""},
      {{AMPSIM_BIN, "-o", t / "file/run"}, "cannot create directory"},
      {{AMPSIM_BIN, "-o", t / "x", "--no-such-option"}, "Usage: ampsim"},
  };
  for (const Case& c : cases) {
    const test_support::RunResult r = test_support::run(c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  const test_support::RunResult help = test_support::run({AMPSIM_BIN, "-h"});
  EXPECT_EQ(help.status, 0);
  // rfind from position 0 matches only at the start, so the help text must open with the usage
  // line. Unlike the refusals, it goes to stdout with status 0.
  EXPECT_EQ(help.out.rfind("Usage: ampsim", 0), 0u);
}

}  // namespace

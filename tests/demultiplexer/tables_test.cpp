// The index, primer and sample tables: token-stream reading, the header rule of index files,
// names kept whole, and the rejection of names that cannot become paths.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tables.h"
#include "test_support.h"

namespace {

using demultiplexer::read_index_table;
using demultiplexer::read_primer_table;
using demultiplexer::read_sample_table;
using test_support::TempDir;
using test_support::write_file;

std::vector<std::string> index_rows(const IndexList& list) {
  std::vector<std::string> rows;
  for (const Index& i : list) rows.push_back(i.index_name + "=" + i.index_seq);
  return rows;
}

TEST(IndexTable, TokenGroupsWithTheIdHeaderRule) {
  TempDir dir;
  const struct {
    const char* content;
    std::vector<std::string> expected;
  } cases[] = {
      {"ID\tSequence\nF01\tACGTACGT\nF02\tTGCATGCA\n", {"F01=ACGTACGT", "F02=TGCATGCA"}},
      {"id seq\nF01 ACGT\n", {"F01=ACGT"}},
      {"Name Sequence\nF01 ACGT\n", {"Name=Sequence", "F01=ACGT"}},
      {"Id Sequence\r\nF01 ACGT\r\n", {"Id=Sequence", "F01=ACGT"}},
      {"F01\nACGT F02\tTTTT\n\n  F03 GGGG F04", {"F01=ACGT", "F02=TTTT", "F03=GGGG"}},
      {"F01 ACGT ID x F02 CCCC", {"F01=ACGT", "F02=CCCC"}},
      {"", {}},
      {" \n\t\n", {}},
  };
  for (const auto& c : cases) {
    write_file(dir / "index.txt", c.content);
    EXPECT_EQ(index_rows(read_index_table(dir / "index.txt")), c.expected) << c.content;
  }
}

TEST(PrimerAndSampleTables, TripletsInFileOrderWithoutHeaderHandling) {
  TempDir dir;
  write_file(dir / "primers.txt",
             "Locus Forward Reverse\nL1 AAAA CCCC\nL2\tGGGG\tTTTT\nL1 ACAC GTGT\nL9 AAAA\n");
  LocusList loci = read_primer_table(dir / "primers.txt");
  ASSERT_EQ(loci.size(), 4u);
  EXPECT_EQ(loci[0].locus_name, "Locus");
  EXPECT_EQ(loci[1].locus_name + loci[1].forward_primer + loci[1].reverse_primer, "L1AAAACCCC");
  EXPECT_EQ(loci[2].locus_name + loci[2].forward_primer + loci[2].reverse_primer, "L2GGGGTTTT");
  EXPECT_EQ(loci[3].locus_name + loci[3].forward_primer, "L1ACAC");  // duplicate name kept

  // Seven tokens give two samples; an entry may span lines.
  write_file(dir / "samples.txt", "S1 F01\nR05 S2 F02 R06 S3\n");
  SampleList samples = read_sample_table(dir / "samples.txt");
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[0].sample_name + samples[0].forward_index + samples[0].reverse_index,
            "S1F01R05");
  EXPECT_EQ(samples[1].sample_name + samples[1].forward_index + samples[1].reverse_index,
            "S2F02R06");

  write_file(dir / "empty.txt", "");
  EXPECT_TRUE(read_primer_table(dir / "empty.txt").empty());
  EXPECT_TRUE(read_sample_table(dir / "empty.txt").empty());
}

TEST(Tables, LongTokensAreKeptWhole) {
  TempDir dir;
  const std::string name(300, 'n');
  const std::string seq(1000, 'A');
  write_file(dir / "t.txt", name + " " + seq + " " + seq + "C\n");
  EXPECT_EQ(read_index_table(dir / "t.txt").at(0).index_seq, seq);
  LocusList loci = read_primer_table(dir / "t.txt");
  EXPECT_EQ(loci.at(0).locus_name, name);
  EXPECT_EQ(loci.at(0).reverse_primer, seq + "C");
  SampleList samples = read_sample_table(dir / "t.txt");
  EXPECT_EQ(samples.at(0).sample_name, name);
  EXPECT_EQ(samples.at(0).reverse_index, seq + "C");
}

using TablesDeathTest = testing::Test;

TEST_F(TablesDeathTest, NamesThatCannotBePathsEndTheProgram) {
  TempDir dir;
  const std::string path = dir / "t.txt";
  const struct {
    std::function<void()> read;
    const char* content;
  } cases[] = {
      {[&] { read_index_table(path); }, "F01 ACGT\nF/2 ACGT\n"},
      {[&] { read_index_table(path); }, "ID Sequence\n.. ACGT\n"},
      {[&] { read_primer_table(path); }, ". AAAA CCCC\n"},
      {[&] { read_primer_table(path); }, "a/b AAAA CCCC\n"},
      {[&] { read_sample_table(path); }, "S1 F01 R01\n/ F01 R02\n"},
      {[&] { read_sample_table(path); }, ".. F01 R01\n"},
  };
  for (const auto& c : cases) {
    write_file(path, c.content);
    EXPECT_EXIT(c.read(), testing::ExitedWithCode(1), "invalid .* name .* in .*t\\.txt")
        << c.content;
  }
  // Index names in the sample file only refer to the index tables; they are not paths.
  write_file(path, "S1 F/01 ..\n");
  EXPECT_EQ(read_sample_table(path).at(0).forward_index, "F/01");
  // Names that merely contain dots are fine.
  write_file(path, "...  AAAA CCCC\n.x AAAA CCCC\n");
  EXPECT_EQ(read_primer_table(path).size(), 2u);
}

// The specified messages go to standard output; here it is joined to standard error so that
// the death test sees both.
TEST_F(TablesDeathTest, UnreadableFileEndsTheProgram) {
  auto both_streams = [] { dup2(2, 1); };
  EXPECT_EXIT(
      (both_streams(), read_index_table("/nonexistent/index.txt")), testing::ExitedWithCode(1),
      "/nonexistent/index.txt: No such file or directory\ncan not read forwrad index file\n");
  EXPECT_EXIT((both_streams(), read_primer_table("/nonexistent/primers.txt")), testing::ExitedWithCode(1),
              "/nonexistent/primers.txt: .*\ncannot read sample config file\n");
  EXPECT_EXIT((both_streams(), read_sample_table("/nonexistent/samples.txt")),
              testing::ExitedWithCode(1),
              "/nonexistent/samples.txt: .*\ncannot read sample config file\n");
}

}  // namespace

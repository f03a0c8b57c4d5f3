// The sample list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sample_list.h"
#include "test_support.h"

namespace {

using namespace genotyper;

using test_support::TempDir;
using test_support::write_file;

TEST(ReadConfigFile, AcceptsOnlyLinesOfTwoFields) {
  TempDir dir;
  std::string fq = dir / "a.fq";
  write_file(fq, "@r\nA\n+\nI\n");
  const std::string long_name(300, 'n');
  write_file(dir / "list.txt", "\n   \t \nonly_one\nS1\t\t" + fq + "\nS2 " + fq + " third\n" +
                                   "S1  " + fq + "  \n" + long_name + "\t" + fq);
  std::vector<Fq_File> files = ReadConfigFile(dir / "list.txt");
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].name, "S1");
  EXPECT_EQ(files[0].path, fq);
  EXPECT_EQ(files[1].name, "S1");
  EXPECT_EQ(files[2].name, long_name);
  EXPECT_EQ(GetSampleName(files), (std::vector<std::string>{"S1", "S1", long_name}));
}

TEST(ReadConfigFile, CrLfListAndNoSamples) {
  TempDir dir;
  std::string fq = dir / "a.fq";
  write_file(fq, "@r\nA\n+\nI\n");
  write_file(dir / "list.txt", "S1\t" + fq + "\r\nS2\t" + fq + "\r\n");
  std::vector<Fq_File> files = ReadConfigFile(dir / "list.txt");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1].path, fq);

  write_file(dir / "empty.txt", "\n\none\na b c\n");
  EXPECT_TRUE(ReadConfigFile(dir / "empty.txt").empty());
}

TEST(ReadConfigFileDeath, UnreadableListOrFastq) {
  TempDir dir;
  std::string fq = dir / "a.fq";
  write_file(fq, "@r\nA\n+\nI\n");
  write_file(dir / "list.txt", "S1\t" + fq + "\nS9\t" + (dir / "missing.fq") + "\n");
  EXPECT_EXIT(ReadConfigFile(dir / "list.txt"), testing::ExitedWithCode(1),
              "^Can not Read fastq file for sample S9\n$");
  EXPECT_EXIT(ReadConfigFile(dir / "nope.txt"), testing::ExitedWithCode(1),
              "^Can not read filelist: " + (dir / "nope.txt") + "\n$");
}

}  // namespace

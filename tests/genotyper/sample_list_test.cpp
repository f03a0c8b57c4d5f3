// The sample list.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "genotyper/sample_list.h"
#include "test_support.h"

namespace {

using namespace genotyper;

using test_support::TempDir;
using test_support::write_file;

// `text` as a regular expression that matches exactly it.
std::string exactly(const std::string& text) {
  std::string pattern = "^";
  for (char c : text) {
    // Messages hold dots and parentheses that a pattern would read as operators, so "a.fq" becomes
    // "^a\.fq$". The anchors matter because a death test accepts a match anywhere in the output.
    if (std::string_view("()[]{}.*+?^$|\\").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern + "$";
}

TEST(load_sample_list, AcceptsOnlyLinesOfTwoFields) {
  TempDir dir;
  std::string fq = dir / "a.fq";
  write_file(fq, "@r\nA\n+\nI\n");
  const std::string long_name(300, 'n');
  write_file(dir / "list.txt", "\n   \t \nonly_one\nS1\t\t" + fq + "\nS2 " + fq + " third\n" +
                                   "S1  " + fq + "  \n" + long_name + "\t" + fq);
  toolkit::CapturingConsole console;
  std::vector<SampleFile> files = load_sample_list(dir / "list.txt", console);
  // Blank lines pass quietly; skipped lines and repeated names are named by their line.
  const std::string list = dir / "list.txt";
  EXPECT_EQ(console.err_text(),
            "warning: filelist " + list +
                " line 3 skipped: 1 fields instead of a sample name and a FASTQ path\n"
                "warning: filelist " +
                list +
                " line 5 skipped: 3 fields instead of a sample name and a FASTQ path\n"
                "warning: filelist " +
                list +
                " line 6 repeats the sample name S1 of line 4; both columns show the reads of "
                "both lines\n");
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].name, "S1");
  EXPECT_EQ(files[0].path, fq);
  EXPECT_EQ(files[1].name, "S1");
  EXPECT_EQ(files[2].name, long_name);
  EXPECT_EQ(list_sample_names(files), (std::vector<std::string>{"S1", "S1", long_name}));
}

TEST(load_sample_list, CrLfList) {
  TempDir dir;
  std::string fq = dir / "a.fq";
  write_file(fq, "@r\nA\n+\nI\n");
  // The carriage return must not stay on the last field, or the path would differ from `fq` and
  // name no existing file.
  write_file(dir / "list.txt", "S1\t" + fq + "\r\nS2\t" + fq + "\r\n");
  std::vector<SampleFile> files = load_sample_list(dir / "list.txt", toolkit::quiet_console());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1].path, fq);
}

TEST(ReadConfigFileDeath, RejectedLists) {
  TempDir dir;
  std::string fq = dir / "a.fq";
  write_file(fq, "@r\nA\n+\nI\n");
  // The first sample is readable, so the message has to name S9, the second one.
  write_file(dir / "list.txt", "S1\t" + fq + "\nS9\t" + (dir / "missing.fq") + "\n");
  write_file(dir / "blank.txt", "\n \t\n\n");
  write_file(dir / "empty.txt", "");
  write_file(dir / "none.txt", "\n\none\n");
  // The explicit length of 4 keeps the NUL and what follows it; built from the bare literal, the
  // string would end after "S".
  write_file(dir / "nul.txt", "S1\t" + fq + "\n" + std::string("S\0x\t", 4) + fq + "\n");
  const std::string no_sample = " (each line needs a sample name and a FASTQ path)\n";
  struct Case {
    std::string list;
    std::string message;
  };
  // Blank lines give no warning of their own, so blank.txt and empty.txt yield the same message
  // apart from the path. In none.txt the skipped line is warned about first, and the missing
  // sample then ends the run.
  const Case cases[] = {
      {"list.txt", "Can not Read fastq file for sample S9: " + (dir / "missing.fq") +
                       ": No such file or directory\n"},
      {"nope.txt",
       "Can not read filelist: " + (dir / "nope.txt") + ": No such file or directory\n"},
      {"blank.txt", "No sample in filelist: " + (dir / "blank.txt") + no_sample},
      {"empty.txt", "No sample in filelist: " + (dir / "empty.txt") + no_sample},
      {"none.txt", "warning: filelist " + (dir / "none.txt") +
                       " line 3 skipped: 1 fields instead of a sample name and a FASTQ path\n"
                       "No sample in filelist: " +
                       (dir / "none.txt") + no_sample},
      {"nul.txt", "filelist " + (dir / "nul.txt") +
                      " line 2: a NUL byte in the sample name or the FASTQ path\n"},
  };
  for (const Case& c : cases) {
    // The call ends the process, so it runs in a child whose stderr is matched. It therefore needs
    // the standard console: text held by a capturing console would be lost with the child.
    EXPECT_EXIT(load_sample_list(dir / c.list, toolkit::standard_console()),
                testing::ExitedWithCode(1), exactly(c.message))
        << c.list;
  }
}

}  // namespace

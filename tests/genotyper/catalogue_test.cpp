// Loading the samples' FASTQ files, the catalogue of distinct reads and seqStat.txt.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "genotyper/catalogue.h"
#include "genotyper/sample_list.h"
#include "genotyper/sample_reader.h"
#include "genotyper/seqstat_table.h"
#include "test_support.h"

namespace {

using namespace genotyper;

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;
using test_support::write_gzip;

// Each '\n' becomes "\r\n"; a last line without a newline is left as it is.
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// An owned copy of one record. The sample is the name the caller passed in, not something read
// from the file.
struct Loaded {
  std::string id;
  std::string seq;
  std::string qual;
  std::string sample;
  bool operator==(const Loaded&) const = default;
};

// GoogleTest uses this operator to print records when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Loaded& r) {
  return os << r.id << "|" << r.seq << "|" << r.qual << "|" << r.sample;
}

// Every record of one sample's file, in file order.
std::vector<Loaded> ReadFastQ(const std::string& path, const std::string& sample,
                              toolkit::Console& console = toolkit::standard_console()) {
  // Each call builds its own reader, so nothing is remembered between files. With the default
  // console, messages go to the real stderr, which the death tests rely on.
  SampleReader reader(path, console);
  std::vector<Loaded> out;
  SampleRecord r;
  // The same record r is refilled on every pass, so its fields are copied into strings before the
  // next call.
  while (reader.next(r))
    out.push_back({std::string(r.id), std::string(r.seq), std::string(r.qual), sample});
  return out;
}

// ---- one FASTQ file ----

TEST(ReadFastQ, IdsSequencesAndQualities) {
  TempDir dir;
  // An id far longer than usual must come back whole, without being cut at some buffer size.
  const std::string long_id(5000, 'x');
  write_file(dir / "a.fq",
             "@r1 1:N:0:ACGT\nACGT\n+\nIIII\n"
             "@r2\tmore text\nAC\nGT\nTA\n+r2\nABCDEF\n"
             "@\nGG\n+\nII\n"
             "@" +
                 long_id + "\nC\n+\nI\n");
  // The id ends at the first space or tab, and may be empty. Sequence lines are joined up to the
  // separator, so AC, GT and TA become ACGTTA, matched by six quality characters; text after the
  // plus is ignored.
  EXPECT_EQ(ReadFastQ(dir / "a.fq", "S1"), (std::vector<Loaded>{{"r1", "ACGT", "IIII", "S1"},
                                                                {"r2", "ACGTTA", "ABCDEF", "S1"},
                                                                {"", "GG", "II", "S1"},
                                                                {long_id, "C", "I", "S1"}}));
}

TEST(ReadFastQ, GzipAndCrLfReadLikePlainText) {
  TempDir dir;
  const std::string text =
      "@r1 x\nACGTACGT\n+\nIIIIIIII\n@r2\nAC\nGT\n+\nIIII\n@r3\nTTTT\n+\nIIII\n";
  write_file(dir / "plain.fq", text);
  write_gzip(dir / "a.fq.gz", text, 2);
  write_file(dir / "crlf.fq", crlf(text));
  write_gzip(dir / "crlf.fq.gz", crlf(text));
  std::vector<Loaded> plain = (ReadFastQ(dir / "plain.fq", "S"));
  // Pinning the count keeps the comparisons below from passing on two equally empty lists.
  ASSERT_EQ(plain.size(), 3u);
  for (const char* name : {"a.fq.gz", "crlf.fq", "crlf.fq.gz"}) {
    toolkit::CapturingConsole console;
    EXPECT_EQ((ReadFastQ(dir / name, "S", console)), plain) << name;
    // Line endings and compression must not cause a record to be counted as improperly formatted.
    EXPECT_EQ(console.err_text(), "") << name;
  }
}

TEST(ReadFastQ, ADamagedRecordLosesOnlyItself) {
  // 50 records of 20 bases; one of them damaged in each way below.
  struct Case {
    const char* why;
    int damaged;                                                  // the record that is lost
    // The lines are indexed 0 header, 1 sequence, 2 separator, 3 quality; a change may alter a
    // line or remove it.
    std::function<void(std::vector<std::string>& lines)> damage;  // on that record's 4 lines
  };
  // Record 10 has neighbours on both sides, which shows whether the reader finds the next header
  // again. The cut by the end of the file can only hit the last record, 49, which keeps just its
  // header and sequence.
  const std::vector<Case> cases = {
      {"separator line missing", 10, [](auto& l) { l.erase(l.begin() + 2); }},
      {"quality 10 characters short", 10, [](auto& l) { l[3].resize(10); }},
      {"quality 5 characters long", 10, [](auto& l) { l[3] += "IIIII"; }},
      {"a plus inside the sequence line", 10, [](auto& l) { l[1][7] = '+'; }},
      {"header without its at sign", 10, [](auto& l) { l[0].erase(0, 1); }},
      {"cut by the end of the file", 49, [](auto& l) { l.resize(2); }},
  };
  TempDir dir;
  const std::string path = dir / "damaged.fq";
  for (const Case& c : cases) {
    std::string text;
    std::vector<Loaded> expected;
    for (int i = 0; i < 50; ++i) {
      const std::string id = "r" + std::to_string(i);
      // Ten copies of one base plus ten fixed bases give 20, the length of the quality string.
      // Record 10 takes "ACGT"[2], so it starts with ten Gs.
      const std::string seq = std::string(10, "ACGT"[i % 4]) + "GATTACAGAT";
      std::vector<std::string> lines = {"@" + id + " 1:N:0", seq, "+", std::string(20, 'I')};
      // The damaged record is left out of the expected list, so the other 49 must come back
      // unchanged and in order.
      if (i == c.damaged)
        c.damage(lines);
      else
        expected.push_back({id, seq, std::string(20, 'I'), "S"});
      for (const std::string& line : lines) text += line + "\n";
    }
    write_file(path, text);
    // A new console for each case keeps earlier messages out of the comparison.
    toolkit::CapturingConsole console;
    EXPECT_EQ(ReadFastQ(path, "S", console), expected) << c.why;
    // The count must be exactly 1: a neighbour drawn into the damage, or one record reported
    // twice, would change it.
    EXPECT_EQ(console.err_text(), "1 improperly formatted entries in Fastq File: " + path + "\n")
        << c.why;
  }
}

// Ids need to be unique only within one file; the same repeat inside a single file ends the
// program, as RejectedFiles shows.
TEST(ReadFastQ, SameIdInTwoFilesIsAccepted) {
  TempDir dir;
  write_file(dir / "a.fq", "@r1\nACGT\n+\nIIII\n");
  write_file(dir / "b.fq", "@r1\nACGA\n+\nIIII\n");
  EXPECT_EQ(ReadFastQ(dir / "a.fq", "A").size(), 1u);
  EXPECT_EQ(ReadFastQ(dir / "b.fq", "B").size(), 1u);
}

TEST(ReadFastQDeath, RejectedFiles) {
  TempDir dir;
  // The headers "r1 a" and "r1 b" differ, but ids are compared after the cut at the space, so both
  // are r1.
  write_file(dir / "dup.fq", "@r1 a\nACGT\n+\nIIII\n@r2\nA\n+\nI\n@r1 b\nTTTT\n+\nIIII\n");
  write_file(dir / "fasta.fq", ">r1\nACGT\n");
  write_file(dir / "empty.fq", "");
  write_gzip(dir / "fasta.fq.gz", ">r1\nACGT\n");
  write_file(dir / "all.fq", "@r1\nACGT");
  struct Case {
    std::string file;
    std::string message;
  };
  // The messages are used as regular expressions below, so a dot in a path matches any character.
  // missing.fq is deliberately never written.
  const Case cases[] = {
      {"dup.fq", "ID duplicated in Fastq File, program will exit: " + (dir / "dup.fq") + "\nr1\n"},
      {"fasta.fq", "the Fastq File is incorrected: " + (dir / "fasta.fq") + "\n"},
      {"empty.fq", "the Fastq File is incorrected: " + (dir / "empty.fq") + "\n"},
      {"fasta.fq.gz", "the Fastq File is incorrected: " + (dir / "fasta.fq.gz") + "\n"},
      {"missing.fq",
       "Can not read Fastq File: " + (dir / "missing.fq") + ": No such file or directory\n"},
      // Every record damaged: a sample without reads is an error, not a column of zeros.
      {"all.fq", "1 improperly formatted entries in Fastq File: " + (dir / "all.fq") +
                     "\nNo well-formed record in Fastq File: " + (dir / "all.fq") + "\n"},
  };
  for (const Case& c : cases) {
    // The anchors require the message to be the whole of the child's stderr, so an extra or
    // repeated line fails the test as well.
    EXPECT_EXIT(ReadFastQ(dir / c.file, "S"), testing::ExitedWithCode(1), "^" + c.message + "$")
        << c.file;
  }
}

// ---- catalogue and seqStat.txt ----

struct Entry {
  std::string id;
  std::string seq;
  // A vector and not a map, so that equality also checks the order in which the samples' counts
  // are stored.
  std::vector<std::pair<std::string, std::int64_t>> depth;
  bool operator==(const Entry&) const = default;
};

// Flattens the catalogue into comparable values in its own iteration order, which lets one
// comparison check ids, sequences, counts and order together.
std::vector<Entry> entries(const Catalogue& catalogue) {
  std::vector<Entry> out;
  for (const UniqueSeq& e : catalogue) {
    Entry entry{e.id, e.seq, {}};
    // The fixtures' samples are S1, S2, ... in list order: key k is sample S<k+1>.
    for (const SampleCount& d : e.depth)
      entry.depth.emplace_back("S" + std::to_string(d.sample + 1), d.count);
    out.push_back(entry);
  }
  return out;
}

TEST(load_catalogue, CollapsesReadsInOrderOfFirstAppearance) {
  TempDir dir;
  std::string s1, s2;
  // Ten reads with different ids share one sequence; the entry keeps the id of the first, a0.
  for (int i = 0; i < 10; ++i) s1 += "@a" + std::to_string(i) + "\nACGT\n+\nIIII\n";
  // Sequences are compared exactly: lower-case acgt and the shorter ACG each get an entry apart
  // from ACGT.
  s1 += "@b1\nacgt\n+\nIIII\n@b2\nACG\n+\nIII\n";
  s2 = "@c1\nTTTT\n+\nIIII\n@c2\nACG\n+\nIII\n@a0\nACGT\n+\nIIII\n";
  write_file(dir / "s1.fq", s1);
  write_gzip(dir / "s2.fq.gz", s2);
  std::vector<SampleFile> files = {{"S1", dir / "s1.fq"}, {"S2", dir / "s2.fq.gz"}};
  Catalogue catalogue = load_catalogue(files, 1, toolkit::quiet_console());
  // ACGT has 10 reads from S1 and 1 from S2. ACG, first seen in S1 as b2, keeps that id when c2
  // adds a count, and TTTT comes last because S2 is loaded second.
  EXPECT_EQ(entries(catalogue), (std::vector<Entry>{{"a0", "ACGT", {{"S1", 10}, {"S2", 1}}},
                                                    {"b1", "acgt", {{"S1", 1}}},
                                                    {"b2", "ACG", {{"S1", 1}, {"S2", 1}}},
                                                    {"c1", "TTTT", {{"S2", 1}}}}));
}

TEST(write_seqstat_table, WritesOneRowPerEntryInSampleListColumns) {
  TempDir dir;
  write_file(dir / "s1.fq",
             "@r1\nACGT\n+\nIIII\n@r2\nACGT\n+\nIIII\n@r7\nACGA\n+\nIIII\n"
             "@r3\nACGT\n+\nIIII\n");
  write_file(dir / "s2.fq", "@x\nACGA\n+\nIIII\n@y\nACGA\n+\nIIII\n");
  write_file(dir / "s3.fq", "@z\nTTTT\n+\nIIII\n");
  // S1 is listed twice with the same file, so its reads are counted twice: three ACGT reads give
  // 6, and one ACGA read gives 2.
  std::vector<SampleFile> files = {
      {"S1", dir / "s1.fq"}, {"S2", dir / "s2.fq"}, {"S3", dir / "s3.fq"}, {"S1", dir / "s1.fq"}};
  Catalogue catalogue = load_catalogue(files, 1, toolkit::quiet_console());
  EXPECT_TRUE(write_seqstat_table(catalogue, list_sample_names(files), dir / "seqStat.txt",
                                  toolkit::quiet_console()));
  // The repeated name S1 adds into one count, shown in both of its columns.
  EXPECT_EQ(read_file(dir / "seqStat.txt"),
            "ID\tSEQ\tS1\tS2\tS3\tS1\t\n"
            "r1\tACGT\t6\t0\t0\t6\t\n"
            "r7\tACGA\t2\t2\t0\t2\t\n"
            "z\tTTTT\t0\t0\t1\t0\t\n");

  // An empty catalogue still produces the header line, with one column per sample name.
  Catalogue empty;
  write_seqstat_table(empty, {"S1", "S2"}, dir / "empty.txt", toolkit::quiet_console());
  EXPECT_EQ(read_file(dir / "empty.txt"), "ID\tSEQ\tS1\tS2\t\n");
}

TEST(write_seqstat_table, FallsBackToStandardOutput) {
  TempDir dir;
  write_file(dir / "s1.fq", "@r1\nACGT\n+\nIIII\n");
  Catalogue catalogue = load_catalogue({{"S1", dir / "s1.fq"}}, 1, toolkit::quiet_console());
  toolkit::CapturingConsole console;
  testing::internal::CaptureStdout();
  // The missing directories are not created; the function reports the failure, returns false and
  // sends the table to stdout.
  EXPECT_FALSE(write_seqstat_table(catalogue, {"S1"}, dir / "no/such/dir/seqStat.txt", console));
  EXPECT_EQ(console.err_text(), "Can not create output file for Function OutputReadDepth: " +
                                    (dir / "no/such/dir/seqStat.txt") +
                                    ": No such file or directory\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ID\tSEQ\tS1\t\nr1\tACGT\t1\t\n");
}

TEST(OutputReadDepthDeath, WriteErrorNamesTheFile) {
  TempDir dir;
  write_file(dir / "s1.fq", "@r1\nACGT\n+\nIIII\n");
  Catalogue catalogue = load_catalogue({{"S1", dir / "s1.fq"}}, 1, toolkit::quiet_console());
  // Opening /dev/full succeeds and writing fails, so this ends the program instead of falling
  // back. The pattern asks for both the path and the system's reason.
  EXPECT_EXIT(write_seqstat_table(catalogue, {"S1"}, "/dev/full", toolkit::standard_console()),
              testing::ExitedWithCode(1), "/dev/full.*No space left on device");
}

}  // namespace

// Loading of R1 and R2 in step: the form check, IDs cut at the first space, the pairing
// warning, the single count of dropped pairs, and records of any length kept whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pair_loading.h"
#include "test_support.h"

using namespace demultiplexer;

namespace {

using test_support::TempDir;
using test_support::write_file;
using test_support::write_gzip;

struct Loaded {
  PairList pairs;
  std::string out;
  std::string err;
};

Loaded load(const std::string& r1, const std::string& r2, bool gzip = false) {
  TempDir dir;
  if (gzip) {
    write_gzip(dir / "R1", r1, 3);
    write_gzip(dir / "R2", r2);
  } else {
    write_file(dir / "R1", r1);
    write_file(dir / "R2", r2);
  }
  Loaded result;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  result.pairs = ReadsPEReads(dir / "R1", dir / "R2");
  result.out = testing::internal::GetCapturedStdout();
  result.err = testing::internal::GetCapturedStderr();
  return result;
}

// "id|r1 seq|r1 qual|r2 seq|r2 qual" per pair.
std::vector<std::string> rows(const PairList& pairs) {
  std::vector<std::string> out;
  for (const PE_Read& p : pairs) {
    out.push_back(p.read_id + "|" + std::string(p.r1.sequence()) + "|" +
                  std::string(p.r1.quality()) + "|" + std::string(p.r2.sequence()) + "|" +
                  std::string(p.r2.quality()));
    EXPECT_EQ(p.locus, nullptr);
    EXPECT_EQ(p.orientation, Orientation::None);
    EXPECT_FALSE(p.r1.has_prefix || p.r2.has_prefix);
  }
  return out;
}

TEST(ReadsPEReads, PairsRecordsInStep) {
  const struct {
    const char* name;
    std::string r1, r2;
    std::vector<std::string> pairs;
    std::string out, err;
  } cases[] = {
      {"comment after a space is cut off",
       "@M1:7:1 1:N:0:2\nACGT\n+\nIIII\n",
       "@M1:7:1 2:N:0:2\nTTGA\n+\nJJJJ\n",
       {"@M1:7:1|ACGT|IIII|TTGA|JJJJ"},
       "",
       ""},
      {"a tab belongs to the ID",
       "@A\tx\nAC\n+\nII\n",
       "@A\ty\nGT\n+\nII\n",
       {},
       "WARNING: read is not paired:\nleft: @A\tx\nright: @A\ty\n",
       "filter 1 improperly formatted entry in left reads\n"},
      {"the longer file's extra records are ignored",
       "@a\nA\n+\nI\n@b\nC\n+\nI\n@c\nG\n+\nI\n",
       "@a\nT\n+\nJ\n@b\nG\n+\nJ\n",
       {"@a|A|I|T|J", "@b|C|I|G|J"},
       "",
       ""},
      {"a malformed record drops its pair only",
       "a\nA\n+\nI\n@b\nC\n+\nI\n",
       "@a\nT\n+\nJ\n@b\nG\n+\nJ\n",
       {"@b|C|I|G|J"},
       "",
       "filter 1 improperly formatted entry in left reads\n"},
      {"a separator without + is malformed",
       "@a\nA\n-\nI\n",
       "@a\nT\n+\nJ\n",
       {},
       "",
       "filter 1 improperly formatted entry in left reads\n"},
      {"unpaired and malformed pairs share one count",
       "@a\nA\n+\nI\n@b\nA\n+\nI\n@c\nA\n+\nI\n@d\nA\n+\nI\n",
       "@a\nA\n+\nI\n@x\nA\n+\nI\nc\nA\n+\nI\n@y\nA\n+\nI\n",
       {"@a|A|I|A|I"},
       "WARNING: read is not paired:\nleft: @b\nright: @x\n"
       "WARNING: read is not paired:\nleft: @d\nright: @y\n",
       "filter 3 improperly formatted entry in left reads\n"},
      {"empty sequences, multi-line sequences, CR LF and no final line break",
       "@e\n+\n@m\nAC\nGT\n+\nIIII",
       "@e\r\n+\r\n@m\r\nTT\r\nTT\r\n+\r\nJJJJ\r\n",
       {"@e||||", "@m|ACGT|IIII|TTTT|JJJJ"},
       "",
       ""},
      {"empty files give one malformed pair",
       "",
       "",
       {},
       "",
       "filter 1 improperly formatted entry in left reads\n"},
  };
  for (const auto& c : cases) {
    for (bool gzip : {false, true}) {
      Loaded got = load(c.r1, c.r2, gzip);
      EXPECT_EQ(rows(got.pairs), c.pairs) << c.name << (gzip ? " (gzip)" : "");
      EXPECT_EQ(got.out, c.out) << c.name;
      EXPECT_EQ(got.err, c.err) << c.name;
    }
  }
}

TEST(ReadsPEReads, LongIdsAndSequencesAreKeptWhole) {
  const std::string id = "@" + std::string(700, 'x');
  const std::string seq(20000, 'A');
  const std::string qual(20000, 'I');
  const std::string header(12000, 'c');
  Loaded got = load(id + " " + header + "\n" + seq + "\n+" + header + "\n" + qual + "\n",
                    id + "\n" + seq + "C\n+\n" + qual + "J\n");
  ASSERT_EQ(got.pairs.size(), 1u);
  EXPECT_EQ(got.pairs[0].read_id, id);
  EXPECT_EQ(got.pairs[0].r1.sequence(), seq);
  EXPECT_EQ(got.pairs[0].r1.quality(), qual);
  EXPECT_EQ(got.pairs[0].r2.sequence(), seq + "C");
  EXPECT_EQ(got.pairs[0].r2.quality(), qual + "J");
  free_reads(got.pairs);
  EXPECT_TRUE(got.pairs.empty());
}

TEST(ReadsPEReadsDeathTest, UnreadableFileEndsTheProgram) {
  TempDir dir;
  write_file(dir / "R1", "@a\nA\n+\nI\n");
  auto both_streams = [] { dup2(2, 1); };  // the specified message goes to standard output
  EXPECT_EXIT((both_streams(), ReadsPEReads(dir / "R1", dir / "missing")),
              testing::ExitedWithCode(1), "missing: .*\ncan not read FASTQ reads file\n");
  EXPECT_EXIT((both_streams(), ReadsPEReads(dir / "missing", dir / "R1")),
              testing::ExitedWithCode(1), "missing: .*\ncan not read FASTQ reads file\n");
}

}  // namespace

// Loading of R1 and R2: records paired by ID (cut at the first space), damaged records and
// records without a mate skipped and reported per file, the surplus of the longer file, and
// records of any length kept whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "demultiplexer/pair_loading.h"
#include "test_support.h"

using namespace demultiplexer;

namespace {

using test_support::TempDir;
using test_support::write_file;
using test_support::write_gzip;

// What one read_pairs call leaves behind: the pairs, the text of both console streams and the flag
// it sets through its last argument. load() fills it, so a test can compare the parts one by one.
struct Loaded {
  PairList pairs;
  std::string out;
  std::string err;  // the folder of the two files written as "DIR"
  // Starts as false, so a case that expects true also proves that read_pairs wrote the flag.
  bool all_mated = false;
};

// Writes the two texts as files R1 and R2, plain or gzip, and pairs them with a capturing console,
// so that messages can be compared as strings. The temporary folder's name is then masked in the
// error text.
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
  toolkit::CapturingConsole console;
  result.pairs = read_pairs(dir / "R1", dir / "R2", console, &result.all_mated);
  result.out = console.out_text();
  result.err = console.err_text();
  const std::string folder = dir.path().string();
  // A message can name both files, so the replacing goes on until the folder is no longer found.
  // The search resumes at the place just replaced, which now holds "DIR".
  for (std::size_t at = result.err.find(folder); at != std::string::npos;
       at = result.err.find(folder, at))
    result.err.replace(at, folder.size(), "DIR");
  return result;
}

// "id|r1 seq|r1 qual|r2 seq|r2 qual" per pair.
std::vector<std::string> rows(const PairList& pairs) {
  std::vector<std::string> out;
  for (const ReadPair& p : pairs) {
    out.push_back(p.read_id + "|" + std::string(p.r1.sequence()) + "|" +
                  std::string(p.r1.quality()) + "|" + std::string(p.r2.sequence()) + "|" +
                  std::string(p.r2.quality()));
    // Loading sets no locus, orientation or prefix. Checking that here covers each case that goes
    // through rows(). These must be EXPECT checks, since the fatal ASSERT forms need a function
    // returning void.
    EXPECT_EQ(p.locus, nullptr);
    EXPECT_EQ(p.orientation, Orientation::None);
    EXPECT_FALSE(p.r1.has_prefix || p.r2.has_prefix);
  }
  return out;
}

// The counts in these two lines are fixed at 1, so they fit just the cases that lose one record
// per file to a missing mate.
const std::string unmated_r1 = "DIR/R1: 1 records without a mate in DIR/R2 skipped\n";
const std::string unmated_r2 = "DIR/R2: 1 records without a mate in DIR/R1 skipped\n";

// Each case gives the text of both files and the exact pairs, messages and flag expected. A lost
// record must cost no more than its own pair, and the records after it must still find their
// mates.
TEST(ReadPairs, PairsRecordsById) {
  const struct {
    const char* name;
    std::string r1, r2;
    std::vector<std::string> pairs;
    // The "filter N" line in err counts records of R1 left out, whether damaged or without a mate:
    // "a record missing from R2" expects it though nothing is damaged. An extra record in R2 does
    // not raise it, nor does the surplus at the end of R1.
    std::string out, err;
    bool all_mated;
  } cases[] = {
      {"comment after a space is cut off",
       "@M1:7:1 1:N:0:2\nACGT\n+\nIIII\n",
       "@M1:7:1 2:N:0:2\nTTGA\n+\nJJJJ\n",
       {"@M1:7:1|ACGT|IIII|TTGA|JJJJ"},
       "",
       "",
       true},
      {"a tab ends the ID",
       "@A\tx\nAC\n+\nII\n",
       "@A\ty\nGT\n+\nII\n",
       {"@A|AC|II|GT|II"},
       "",
       "",
       true},
      {"the longer file is read to its end and its surplus reported",
       "@a\nA\n+\nI\n@b\nC\n+\nI\n@c\nG\n+\nI\n@d\nG\n+\nI\n",
       "@a\nT\n+\nJ\n@b\nG\n+\nJ\n",
       {"@a|A|I|T|J", "@b|C|I|G|J"},
       "",
       "DIR/R1: 2 records after the last record of DIR/R2, without a mate (the files hold "
       "different numbers of records)\n",
       false},
      {"a damaged record costs its pair only",
       "a\nA\n+\nI\n@b\nC\n+\nI\n",
       "@a\nT\n+\nJ\n@b\nG\n+\nJ\n",
       {"@b|C|I|G|J"},
       "",
       "filter 1 improperly formatted entry in left reads\nDIR/R1: 1 damaged FASTQ records "
       "skipped\n" +
           unmated_r2,
       false},
      {"a record missing from R2 costs its pair only",
       "@a\nA\n+\nI\n@b\nC\n+\nI\n@c\nG\n+\nI\n",
       "@a\nT\n+\nJ\n@c\nA\n+\nJ\n",
       {"@a|A|I|T|J", "@c|G|I|A|J"},
       "",
       "filter 1 improperly formatted entry in left reads\n" + unmated_r1,
       false},
      {"an extra record in R2 is skipped",
       "@a\nA\n+\nI\n@c\nG\n+\nI\n",
       "@a\nT\n+\nJ\n@x\nC\n+\nJ\n@c\nA\n+\nJ\n",
       {"@a|A|I|T|J", "@c|G|I|A|J"},
       "",
       unmated_r2,
       false},
      {"unmated records on both sides",
       "@a\nA\n+\nI\n@b\nA\n+\nI\n@c\nA\n+\nI\n",
       "@a\nA\n+\nI\n@x\nA\n+\nI\n@c\nA\n+\nI\n",
       {"@a|A|I|A|I", "@c|A|I|A|I"},
       "WARNING: read is not paired:\nleft: @b\nright: @x\n",
       "filter 1 improperly formatted entry in left reads\n" + unmated_r1 + unmated_r2,
       false},
      {"a record cut by the end of the file is damaged",
       "@a\nA\n+\nI\n@b\nCCCC\n+\nII",
       "@a\nT\n+\nJ\n@b\nGGGG\n+\nJJJJ\n",
       {"@a|A|I|T|J"},
       "",
       "filter 1 improperly formatted entry in left reads\nDIR/R1: 1 damaged FASTQ records "
       "skipped\nDIR/R2: 1 records after the last record of DIR/R1, without a mate (the files "
       "hold different numbers of records)\n",
       false},
      {"empty sequences, multi-line sequences, CR LF and no final line break",
       "@e\n+\n@m\nAC\nGT\n+\nIIII",
       "@e\r\n+\r\n@m\r\nTT\r\nTT\r\n+\r\nJJJJ\r\n",
       {"@e||||", "@m|ACGT|IIII|TTTT|JJJJ"},
       "",
       "",
       true},
      {"empty files", "", "", {}, "", "", true},
  };
  for (const auto& c : cases) {
    // Compressed input must give the same pairs and the same messages as plain text, so both runs
    // share one expectation.
    for (bool gzip : {false, true}) {
      Loaded got = load(c.r1, c.r2, gzip);
      EXPECT_EQ(rows(got.pairs), c.pairs) << c.name << (gzip ? " (gzip)" : "");
      EXPECT_EQ(got.out, c.out) << c.name;
      EXPECT_EQ(got.err, c.err) << c.name;
      EXPECT_EQ(got.all_mated, c.all_mated) << c.name;
    }
  }
}

// Fifty records, one of them damaged in one of the ways an interrupted copy or a faulty tool
// leaves: exactly one pair is lost and the others are paired.
TEST(ReadPairs, OneDamagedRecordOfFiftyLosesOnePair) {
  // Builds record i of one file. For example, record(0, '1') is "@r0 1:N:0:1", GGATCCTTAG, "+" and
  // ten F; R2 gets '#' as its quality, so the two files differ in more than the header.
  auto record = [](int i, char read) {
    const std::string seq = i % 2 ? "ACGTTGCAAC" : "GGATCCTTAG";
    return "@r" + std::to_string(i) + " " + read + ":N:0:1\n" + seq + "\n+\n" +
           std::string(seq.size(), read == '1' ? 'F' : '#') + "\n";
  };
  const struct {
    const char* name;
    bool in_r2;
    // Takes one whole record of ten bases and returns its damaged text. Offsets count from the
    // line breaks: size() - 6 is the fifth quality character from the end, so erasing five leaves
    // five, and find('\n') + 3 is the third base.
    std::string (*damage)(std::string);
  } damages[] = {
      {"no + line", false, [](std::string r) { return r.erase(r.find("\n+\n") + 1, 2); }},
      {"quality 5 characters short", false, [](std::string r) { return r.erase(r.size() - 6, 5); }},
      {"a + inside the sequence line", false,
       [](std::string r) { return r.replace(r.find('\n') + 3, 1, "+"); }},
      {"missing from R2", true, [](std::string) { return std::string(); }},
      {"quality 5 characters long", true,
       [](std::string r) { return r.insert(r.size() - 1, "FFFFF"); }},
  };
  for (const auto& d : damages) {
    // The first record, one in the middle and the last one: the damage has no good record before
    // it at 0 and none after it at 49.
    for (int damaged : {0, 17, 49}) {
      std::string r1;
      std::string r2;
      for (int i = 0; i < 50; ++i) {
        std::string one = record(i, '1');
        std::string two = record(i, '2');
        // The conditional names a variable, not a copy, so the result is stored back into the file
        // that the case damages. The mate stays as it was and so becomes the unmated record.
        if (i == damaged) (d.in_r2 ? two : one) = d.damage(d.in_r2 ? two : one);
        r1 += one;
        r2 += two;
      }
      Loaded got = load(r1, r2);
      SCOPED_TRACE(testing::Message() << d.name << " at record " << damaged << "\n" << got.err);
      ASSERT_EQ(got.pairs.size(), 49u);
      // k counts pairs and i counts records. With damaged = 17, pair 16 is @r16, and at k = 17 the
      // step below moves i on to 18, where it stays one ahead to the end.
      for (std::size_t k = 0, i = 0; k < got.pairs.size(); ++k, ++i) {
        if (static_cast<int>(i) == damaged) ++i;
        EXPECT_EQ(got.pairs[k].read_id, "@r" + std::to_string(i));
      }
      EXPECT_FALSE(got.all_mated);
    }
  }
}

// Lengths far above those of usual reads: an ID of 701 characters, header comments of 12,000 and
// sequences of 20,000. A limit on line length anywhere would show as a cut string or a lost pair.
TEST(ReadPairs, LongIdsAndSequencesAreKeptWhole) {
  const std::string id = "@" + std::string(700, 'x');
  const std::string seq(20000, 'A');
  const std::string qual(20000, 'I');
  const std::string header(12000, 'c');
  // The "+" line of R1 carries the long comment too, which must not count as quality. R2 is one
  // base longer than R1, so mates of different lengths are kept apart.
  Loaded got = load(id + " " + header + "\n" + seq + "\n+" + header + "\n" + qual + "\n",
                    id + "\n" + seq + "C\n+\n" + qual + "J\n");
  ASSERT_EQ(got.pairs.size(), 1u);
  EXPECT_EQ(got.pairs[0].read_id, id);
  EXPECT_EQ(got.pairs[0].r1.sequence(), seq);
  EXPECT_EQ(got.pairs[0].r1.quality(), qual);
  EXPECT_EQ(got.pairs[0].r2.sequence(), seq + "C");
  EXPECT_EQ(got.pairs[0].r2.quality(), qual + "J");
  // free_reads must also empty the list, not just release what the reads hold.
  free_reads(got.pairs);
  EXPECT_TRUE(got.pairs.empty());
}

TEST(ReadsPEReadsDeathTest, UnreadableFileEndsTheProgram) {
  TempDir dir;
  write_file(dir / "R1", "@a\nA\n+\nI\n");
  // EXPECT_EXIT matches its pattern against the standard error of the child process. Pointing
  // descriptor 1 at descriptor 2 brings the message there; the call stands inside the tested
  // statement, so the test process keeps its own streams.
  auto both_streams = [] { dup2(2, 1); };  // the message goes to standard output
  EXPECT_EXIT(
      (both_streams(), read_pairs(dir / "R1", dir / "missing", toolkit::standard_console())),
      testing::ExitedWithCode(1), "missing: .*\ncan not read FASTQ reads file\n");
  // The same with the roles swapped: an unreadable R1 must end the program just as an unreadable
  // R2 does.
  EXPECT_EXIT(
      (both_streams(), read_pairs(dir / "missing", dir / "R1", toolkit::standard_console())),
      testing::ExitedWithCode(1), "missing: .*\ncan not read FASTQ reads file\n");
}

}  // namespace

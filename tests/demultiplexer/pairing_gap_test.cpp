// Pairing by ID after gaps of any length: the stream must give exactly the pairs whose IDs stand
// in both files, and count the rest as unmated, however long a run of records one file lacks.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "demultiplexer/pair_stream.h"
#include "test_support.h"

namespace {

using demultiplexer::PairingLimits;
using demultiplexer::PairStream;
using test_support::TempDir;
using test_support::write_file;

struct Paired {
  std::vector<std::string> ids;
  std::vector<PairStream::FileCounts> counts;
  std::string out, err;
  bool all_mated = false;
};

Paired pair_files(const std::string& r1, const std::string& r2, std::size_t chunk,
                  const PairingLimits& limits = {}) {
  Paired got;
  toolkit::CapturingConsole console;
  {
    PairStream stream(r1, r2, console, chunk, limits);
    ReadPair pair;
    while (stream.next(pair)) {
      // R1 and R2 of each record carry the ID in their sequence, so a wrong mate shows.
      EXPECT_EQ(pair.r1.seq, pair.r2.seq) << pair.read_id;
      got.ids.push_back(pair.read_id);
    }
    got.all_mated = stream.finish();
    got.counts = stream.counts();
  }
  got.out = console.out_text();
  got.err = console.err_text();
  return got;
}

// The record of read i in R1 or R2 (mate 1 or 2), named the old way ("/1") or with a comment.
std::string record(int i, int mate, bool old_names) {
  std::string seq;
  for (int v = i + 1; v > 0; v /= 4) seq.push_back("ACGT"[v % 4]);
  const std::string id = "@read" + std::to_string(i);
  const std::string header =
      old_names ? id + "/" + std::to_string(mate) : id + " " + std::to_string(mate) + ":N:0:1";
  return header + "\n" + seq + "\n+\n" + std::string(seq.size(), 'I') + "\n";
}

TEST(PairingGaps, AGapOfAThousandRecordsKeepsEveryOtherPair) {
  TempDir dir;
  const struct {
    const char* name;
    int gap_file;  // the file that lacks reads 1000 to 1999
    bool old_names;
    std::size_t chunk;
  } cases[] = {
      {"R2 lacks them", 2, false, 4096},
      {"R1 lacks them", 1, false, 4096},
      {"R2 lacks them, names ending in /1 and /2, small chunks", 2, true, 7},
  };
  for (const auto& c : cases) {
    std::string r1, r2;
    for (int i = 0; i < 3000; ++i) {
      const bool in_gap = i >= 1000 && i < 2000;
      if (!(in_gap && c.gap_file == 1)) r1 += record(i, 1, c.old_names);
      if (!(in_gap && c.gap_file == 2)) r2 += record(i, 2, c.old_names);
    }
    write_file(dir / "R1", r1);
    write_file(dir / "R2", r2);
    const Paired got = pair_files(dir / "R1", dir / "R2", c.chunk);
    ASSERT_EQ(got.ids.size(), 2000U) << c.name;
    EXPECT_EQ(got.ids[999], "@read999") << c.name;
    EXPECT_EQ(got.ids[1000], "@read2000") << c.name;
    EXPECT_EQ(got.out, "") << c.name;  // found again without a warning
    const std::string lacking = c.gap_file == 2 ? dir / "R1" : dir / "R2";
    const std::string other = c.gap_file == 2 ? dir / "R2" : dir / "R1";
    std::string err = lacking + ": 1000 records without a mate in " + other + " skipped\n";
    if (c.gap_file == 2) err = "filter 1000 improperly formatted entry in left reads\n" + err;
    EXPECT_EQ(got.err, err) << c.name;
    EXPECT_FALSE(got.all_mated);
    ASSERT_EQ(got.counts.size(), 2U);
    EXPECT_EQ(got.counts[0].records, c.gap_file == 1 ? 2000U : 3000U) << c.name;
    EXPECT_EQ(got.counts[0].unmated, c.gap_file == 2 ? 1000U : 0U) << c.name;
    EXPECT_EQ(got.counts[1].unmated, c.gap_file == 1 ? 1000U : 0U) << c.name;
    EXPECT_EQ(got.counts[0].damaged + got.counts[1].damaged, 0U);
  }
}

// Beyond the look-ahead's bound the records are skipped in twos with a warning, as when neither
// mate exists; within it the gap is found again.
TEST(PairingGaps, TheLookAheadStopsAtItsBound) {
  TempDir dir;
  std::string r1, r2;
  for (int i = 0; i < 400; ++i) {
    r1 += record(i, 1, false);
    if (i < 10 || i >= 210) r2 += record(i, 2, false);
  }
  write_file(dir / "R1", r1);
  write_file(dir / "R2", r2);
  const Paired wide = pair_files(dir / "R1", dir / "R2", 16);
  EXPECT_EQ(wide.ids.size(), 200U);
  // A bound of one byte leaves the first window of 65 records: the 200 records are too far.
  const Paired narrow = pair_files(dir / "R1", dir / "R2", 16, PairingLimits{1});
  EXPECT_LT(narrow.ids.size(), 200U);
  EXPECT_NE(narrow.out.find("WARNING: read is not paired:\nleft: @read10\nright: @read210\n"),
            std::string::npos);
  // Every record is either paired or counted as unmated.
  for (const Paired* got : {&wide, &narrow}) {
    EXPECT_EQ(got->counts[0].records, 400U);
    EXPECT_EQ(got->counts[1].records, 200U);
    EXPECT_EQ(got->counts[0].unmated, 400U - got->ids.size());
    EXPECT_EQ(got->counts[1].unmated, 200U - got->ids.size());
  }
}

// Random runs of records missing from either file, some long, some overlapping: the pairs are
// the IDs both files hold, in order, the unmated counts are the rest of each file, and a warning
// names two records that both lack their mates.
TEST(PairingGaps, RandomGapsGiveThePairsOfTheIdsInBothFiles) {
  std::mt19937 rng(23);
  TempDir dir;
  for (int round = 0; round < 40; ++round) {
    const int n = 3000;
    std::vector<bool> in1(n, true), in2(n, true);
    for (int gaps = 0; gaps < 6; ++gaps) {
      const int start = static_cast<int>(rng() % n);
      const int length = static_cast<int>(rng() % (gaps == 0 ? 1500 : 80)) + 1;
      std::vector<bool>& side = rng() % 2 ? in1 : in2;
      for (int i = start; i < std::min(n, start + length); ++i) side[i] = false;
    }
    std::string r1, r2;
    std::vector<std::string> expected;
    std::uint64_t only1 = 0, only2 = 0, count1 = 0, count2 = 0;
    for (int i = 0; i < n; ++i) {
      if (in1[i]) r1 += record(i, 1, round % 2 == 1), ++count1;
      if (in2[i]) r2 += record(i, 2, round % 2 == 1), ++count2;
      if (in1[i] && in2[i]) expected.push_back("@read" + std::to_string(i));
      only1 += in1[i] && !in2[i];
      only2 += in2[i] && !in1[i];
    }
    write_file(dir / "R1", r1);
    write_file(dir / "R2", r2);
    const Paired got = pair_files(dir / "R1", dir / "R2", 1 + rng() % 300);
    EXPECT_EQ(got.ids, expected) << "round " << round;
    // A warning skips two records at once, so both must lack their mates (gaps that overlap).
    static const std::regex warning(
        R"(WARNING: read is not paired:\nleft: @read([0-9]+)\nright: @read([0-9]+)\n)");
    EXPECT_EQ(std::regex_replace(got.out, warning, ""), "") << "round " << round;
    for (std::sregex_iterator it(got.out.begin(), got.out.end(), warning), end; it != end; ++it) {
      EXPECT_FALSE(in2[std::stoul((*it)[1])]) << (*it)[0];
      EXPECT_FALSE(in1[std::stoul((*it)[2])]) << (*it)[0];
    }
    ASSERT_EQ(got.counts.size(), 2U);
    EXPECT_EQ(got.counts[0].records, count1);
    EXPECT_EQ(got.counts[1].records, count2);
    EXPECT_EQ(got.counts[0].unmated, only1) << "round " << round;
    EXPECT_EQ(got.counts[1].unmated, only2) << "round " << round;
    EXPECT_EQ(got.all_mated, only1 + only2 == 0);
  }
}

// Single-end: every record of R1 is a pair with an empty R2; damage fails the stream.
TEST(PairingGaps, SingleEndStreamsR1Alone) {
  TempDir dir;
  write_file(dir / "R1", record(0, 1, true) + "@bad\nACGT\n+\nII\n" + record(1, 1, true));
  toolkit::CapturingConsole console;
  PairStream stream(dir / "R1", "", console);
  ReadPair pair;
  std::vector<std::string> ids;
  while (stream.next(pair)) {
    EXPECT_TRUE(pair.r2.seq.empty());
    ids.push_back(pair.read_id);
  }
  EXPECT_FALSE(stream.finish());
  EXPECT_EQ(ids, (std::vector<std::string>{"@read0", "@read1"}));
  ASSERT_EQ(stream.counts().size(), 1U);
  EXPECT_EQ(stream.counts()[0].records, 2U);
  EXPECT_EQ(stream.counts()[0].damaged, 1U);
  EXPECT_EQ(console.err_text(), "filter 1 improperly formatted entry in left reads\n" + dir / "R1" +
                                    ": 1 damaged FASTQ records skipped\n");
}

}  // namespace

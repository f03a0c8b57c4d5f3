/*
 * Checks the stream calls that read a FASTQ record piece by piece, and the reverse complement of a
 * sequence. The reading tests look at the string returned and also at what is left in the stream,
 * because each call has to stop exactly where the next one begins. One test then runs the calls in
 * sequence over whole records.
 */
#include <gtest/gtest.h>

#include "stream_fixture.h"
#include "toolkit/sequence.h"
#include "toolkit/text.h"

using toolkit::fgetline;
using toolkit::get_seq;
using toolkit::get_seq_qual;
using toolkit::InputStream;
using toolkit::reverse_seq;

namespace {

std::string rest_of(InputStream& in) {
  // The value is kept as an int until it has been compared with end_of_input, and is narrowed to
  // char only afterwards.
  std::string rest;
  for (int c = in.get(); c != InputStream::end_of_input; c = in.get()) rest.push_back(char(c));
  return rest;
}

TEST(GetSeq, JoinsLinesUpToThePlus) {
  struct Case {
    std::string text, seq, rest;
  } cases[] = {
      {"ACG\nTTA\n+\nIIIIII\n", "ACGTTA", "+\nIIIIII\n"},
      {"ACG\r\nTTA\r\n+\r\n", "ACGTTA", "+\r\n"},
      {"", "", ""},
      {"+\nII", "", "+\nII"},
      {"AC+GT", "AC", "+GT"},
      {"ACGT", "ACGT", ""},
  };
  for (const Case& c : cases) {
    StreamFixture in(c.text);
    // Old content shows that get_seq replaces the string and does not append, even when the input
    // is empty.
    std::string seq = "stale";
    get_seq(*in, seq);
    EXPECT_EQ(seq, c.seq) << c.text;
    EXPECT_EQ(rest_of(*in), c.rest) << c.text;
  }
}

TEST(GetSeq, KeepsSequencesLongerThanAnyBuffer) {
  std::string seq(5000, 'A');
  // Two lines of 2500 bases must join into one sequence of 5000.
  StreamFixture in(seq.substr(0, 2500) + "\n" + seq.substr(2500) + "\n+\n");
  std::string got;
  get_seq(*in, got);
  EXPECT_EQ(got, seq);
}

TEST(GetSeqQual, StoresCountCharactersThatAreNotLineBreaks) {
  // Line breaks after the last counted character are consumed, empty lines included, and a count
  // of 0 still skips them. Surplus quality characters stay in the stream: of "IIIIII" with count
  // 4, "II" is left.
  struct Case {
    std::string text;
    int count;
    std::string qual, rest;
  } cases[] = {
      {"IIII\n\n@next", 4, "IIII", "@next"},
      {"IIII\r\n\r\n@next", 4, "IIII", "@next"},
      // Wrapped quality strings: line breaks do not count toward the length.
      {"II\nJJ\n@next", 4, "IIJJ", "@next"},
      {"II\r\nJJ\r\n@next", 4, "IIJJ", "@next"},
      {"II", 4, "II", ""},
      {"\n@next", 0, "", "@next"},
      {"IIIIII\n", 4, "IIII", "II\n"},
  };
  for (const Case& c : cases) {
    StreamFixture in(c.text);
    std::string qual = "stale";
    // The return value is the number stored, not the number asked for: 2 when the input ends after
    // "II" and 4 were wanted.
    EXPECT_EQ(get_seq_qual(*in, c.count, qual), static_cast<int>(c.qual.size()));
    EXPECT_EQ(qual, c.qual) << c.text;
    EXPECT_EQ(rest_of(*in), c.rest) << c.text;
  }
}

TEST(RecordProtocol, ReadsWindowsAndUnixFilesAlike) {
  for (const std::string& text :
       {std::string("@r1 x\nACGT\n+\nIIII\n@r2\nGG\n+\nJJ\n"),
        std::string("@r1 x\r\nACGT\r\n+\r\nIIII\r\n@r2\r\nGG\r\n+\r\nJJ")}) {
    StreamFixture in(text);
    std::vector<std::string> got;
    std::string header, seq, sep, qual;
    // The second text ends without a line break, and the loop must still stop after two records.
    while (!(*in).eof()) {
      fgetline(*in, header);
      get_seq(*in, seq);
      fgetline(*in, sep);
      get_seq_qual(*in, static_cast<int>(seq.size()), qual);
      got.push_back(header + "|" + seq + "|" + sep + "|" + qual);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"@r1 x|ACGT|+|IIII", "@r2|GG|+|JJ"}));
  }
}

TEST(ReverseSeq, ComplementsEveryByteAndKeepsTheLength) {
  // "AACG" is read backwards and complemented to "CGTT". Case is kept, U pairs like T, ambiguity
  // codes have complements of their own, and other bytes become an uppercase N, so positions still
  // line up.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"ACGT", "ACGT"},
      {"AACG", "CGTT"},
      {"GATTACA", "TGTAATC"},
      {"acgu", "acgt"},
      {"ACGU", "ACGT"},
      {"NNAC", "GTNN"},
      {"ACnGT", "ACnGT"},
      {"AC-GT", "ACNGT"},
      {"RYKMSWBVDH", "DHBVWSKMRY"},
      {"rykmswbvdh", "dhbvwskmry"},
      {"xZ*\x80", "NNNN"},
  };
  for (const Case& c : cases) EXPECT_EQ(reverse_seq(c.in), c.out) << c.in;
}

TEST(ReverseSeq, EmptyInputGivesNothingAndAMessage) {
  // Capturing has to start before the call, since the message is written during it.
  testing::internal::CaptureStderr();
  EXPECT_EQ(reverse_seq(""), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "the source is empty, return NULL\n");
}

}  // namespace

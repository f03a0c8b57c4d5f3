/*
 * Fixes the behaviour of the line reader, the blank splitter and the bounds handling of substring
 * copies. Line cases go through a real stream made by StreamFixture and are collected by
 * all_lines(); the other cases call the functions directly on strings.
 */
#include <gtest/gtest.h>

#include "stream_fixture.h"
#include "toolkit/text.h"

using toolkit::CopyStr;
using toolkit::CopyStrSpan;
using toolkit::fgetline;
using toolkit::Span;
using toolkit::splitline;

namespace {

std::vector<std::string> all_lines(const std::string& text) {
  StreamFixture in(text);
  std::vector<std::string> lines;
  std::string line;
  // Empty text must yield one empty line, so eof() may not be true before the first read; after a
  // final line break it must be, or "abc\n" would give an extra line.
  while (!(*in).eof()) {
    int n = fgetline(*in, line);
    EXPECT_EQ(n, static_cast<int>(line.size()));
    lines.push_back(line);
  }
  EXPECT_EQ(fgetline(*in, line), 0);  // at end of input: an empty line
  EXPECT_EQ(line, "");
  return lines;
}

// A pair of different break characters, in either order, ends one line, while the same character
// twice ends two: "abc\n\ndef" has an empty line in the middle.
TEST(Fgetline, EveryLineBreakStyleEndsOneLine) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"abc\ndef\n", {"abc", "def"}},
      {"abc\r\ndef\r\n", {"abc", "def"}},
      {"abc\n\rdef", {"abc", "def"}},
      {"abc\rdef\r", {"abc", "def"}},
      {"abc\n\ndef", {"abc", "", "def"}},
      {"abc\r\n\r\ndef", {"abc", "", "def"}},
      {"def", {"def"}},
      {"", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(all_lines(c.text), c.lines) << c.text;
}

TEST(Fgetline, KeepsVeryLongLinesWhole) {
  std::string longline(100000, 'x');
  EXPECT_EQ(all_lines(longline + "\nend"), (std::vector<std::string>{longline, "end"}));
}

TEST(Splitline, FieldsAreRunsOfNonBlanks) {
  struct Case {
    std::string text;
    std::vector<std::string> fields;
  } cases[] = {
      {"  a\t\tb  c ", {"a", "b", "c"}},    {"", {}},         {" \t \t", {}},
      {"name\tpath\r", {"name", "path\r"}}, {"one", {"one"}},
  };
  // The stale entry and the reuse across cases show that splitline() replaces the old contents,
  // also when there are no fields.
  std::vector<std::string> fields{"stale"};
  for (const Case& c : cases) {
    EXPECT_EQ(splitline(c.text, fields), static_cast<int>(c.fields.size()));
    EXPECT_EQ(fields, c.fields) << c.text;
  }
}

TEST(CopyStr, AdjustsTheBoundsInOrder) {
  struct Case {
    int start, end;
    std::string expected;
  } cases[] = {{1, 3, "CG"}, {3, 1, "CG"},       {-5, 2, "AC"},  {2, -1, "GTAC"}, {4, 100, "AC"},
               {0, 0, ""},   {10, 20, "ACGTAC"}, {10, 3, "TAC"}, {10, -1, ""},    {0, 6, "ACGTAC"}};
  for (const Case& c : cases) {
    EXPECT_EQ(CopyStr("ACGTAC", c.start, c.end), c.expected) << c.start << "," << c.end;
    Span span = CopyStrSpan(6, c.start, c.end);
    // substr() throws when the start lies beyond the string, so even an empty span must start
    // within 0 to 6.
    EXPECT_EQ(std::string("ACGTAC").substr(span.start, span.length), c.expected);
  }
}

}  // namespace

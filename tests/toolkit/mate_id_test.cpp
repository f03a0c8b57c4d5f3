// The read ID both programs take from a header: up to the first space or tab, without the
// mate's "/1" or "/2".
#include <gtest/gtest.h>

#include <string>

#include "toolkit/fastq_reader.h"

namespace {

TEST(MateId, CutsAtABlankAndDropsTheMateNumber) {
  const struct {
    const char* header;
    const char* with_at;   // toolkit::mate_id (Sortaplex)
    const char* after_at;  // toolkit::id_after_at_up_to_blank (Tandora)
  } cases[] = {
      {"@M1:7:1:1 1:N:0:1", "@M1:7:1:1", "M1:7:1:1"},
      {"@r1/1", "@r1", "r1"},
      {"@r1/2 comment", "@r1", "r1"},
      {"@r1/2\tcomment", "@r1", "r1"},
      {"@r1\tx y", "@r1", "r1"},
      {"@r1/3", "@r1/3", "r1/3"},     // only the two mates' numbers
      {"@r1/12", "@r1/12", "r1/12"},  // a number that merely ends in 2
      {"@r1/1/2", "@r1/1", "r1/1"},   // one suffix at most
      {"@r1 /1", "@r1", "r1"},        // after the blank: comment
      {"@/1", "@/1", "/1"},           // nothing would be left
      {"@", "@", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toolkit::mate_id(c.header), c.with_at) << c.header;
    EXPECT_EQ(toolkit::id_after_at_up_to_blank(c.header), c.after_at) << c.header;
  }
}

}  // namespace

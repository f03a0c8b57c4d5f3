#include "toolkit/page_area.h"

#include <unistd.h>

#include <cstddef>

#include <gtest/gtest.h>

namespace {

// Giving back a range that starts and ends inside pages clears only the pages it covers whole:
// the bytes beside it on the pages at its ends, which other users of the area may still hold,
// are kept.
TEST(PageArea, ReleaseClearsOnlyWholePagesOfTheRange) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  toolkit::PageArea area(4 * page);
  ASSERT_GE(area.size(), 4 * page);
  for (std::size_t i = 0; i < 4 * page; ++i) area.data()[i] = 'x';

  area.release(area.data() + page / 2, 2 * page);  // half of page 0, all of page 1, half of 2

  EXPECT_EQ(area.data()[page / 2 - 1], 'x');
  EXPECT_EQ(area.data()[page / 2], 'x');
  EXPECT_EQ(area.data()[page - 1], 'x');
  EXPECT_EQ(area.data()[page], 0);
  EXPECT_EQ(area.data()[2 * page - 1], 0);
  EXPECT_EQ(area.data()[2 * page], 'x');
  EXPECT_EQ(area.data()[3 * page], 'x');
  // Released pages can be used again.
  area.data()[page] = 'y';
  EXPECT_EQ(area.data()[page], 'y');
}

TEST(PageArea, ReleaseBeyondTheAreaStopsAtItsEnd) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  toolkit::PageArea area(2 * page);
  for (std::size_t i = 0; i < 2 * page; ++i) area.data()[i] = 'x';
  area.release(area.data() + page, 10 * page);
  EXPECT_EQ(area.data()[page - 1], 'x');
  EXPECT_EQ(area.data()[page], 0);
  EXPECT_EQ(area.data()[2 * page - 1], 0);
}

}  // namespace

/*
 * Compares RepeatExtender with the plain recursion extend_repeat, which serves as the reference.
 * For several score settings, random reads are extended from each start and unit length that fits,
 * and the return value, position, phase and score must agree. A separate test pins down for which
 * read lengths and scores applies() accepts the extender, a condition the comparison also asserts
 * first.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

#include "genotyper/repeat_extension.h"

namespace genotyper {
namespace {

using namespace genotyper;

// Short reads built around imperfect repeats, so that the alternatives are tried at many
// depths; the plain recursion stays cheap enough to serve as the reference.
std::string imperfect_read(std::mt19937& rng) {
  // N comes last so that a draw below 4 can't reach it; about one random base in a hundred is an
  // N.
  const char* bases = "ACGTN";
  auto random_base = [&] { return bases[rng() % (rng() % 20 == 0 ? 5 : 4)]; };
  std::string unit;
  for (std::size_t n = 2 + rng() % 4; n > 0; --n) unit += "ACGT"[rng() % 4];
  std::string read;
  for (std::size_t n = rng() % 8; n > 0; --n) read += random_base();
  for (std::size_t n = 2 + rng() % 8; n > 0; --n) read += unit;
  // Up to three errors. The shortest repeat has 4 bases, so even three deletions leave one and the
  // read is never empty.
  for (std::size_t errors = rng() % 4; errors > 0 && !read.empty(); --errors) {
    std::size_t at = rng() % read.size();
    switch (rng() % 3) {
      case 0: read[at] = random_base(); break;
      case 1: read.erase(at, 1); break;
      default: read.insert(at, 1, random_base()); break;
    }
  }
  for (std::size_t n = rng() % 10; n > 0; --n) read += random_base();
  return read;
}

struct Scores {
  std::int64_t exact;
  std::int64_t error;
};

class RepeatExtensionTest : public testing::TestWithParam<Scores> {};

TEST_P(RepeatExtensionTest, SameAnswersAsThePlainRecursion) {
  const ScanSettings settings{GetParam().exact, GetParam().error};
  // Gives the settings different reads: scores 1 and -2 make the seed 7 + 31 + 2 = 40. The fields
  // are 64 bits wide, so INT_MAX * 31 doesn't overflow.
  std::mt19937 rng(7 + static_cast<unsigned>(GetParam().exact * 31 - GetParam().error));
  // Kept across reads, so anything left over from an earlier extension would show up as a
  // difference.
  RepeatExtender extender;
  int compared = 0;
  int succeeded = 0;
  for (int r = 0; r < 400; ++r) {
    std::string read = imperfect_read(rng);
    ASSERT_TRUE(RepeatExtender::applies(read.size(), settings));
    ScanSeq scan{"r", read, static_cast<std::uint32_t>(read.size())};
    for (int start = 0; start < static_cast<int>(read.size()); ++start) {
      for (int u = min_unit_length; u <= max_unit_length; ++u) {
        if (start + u > static_cast<int>(read.size())) continue;
        RepeatMatch expected{start, start + u, u, 0, 0, 0};
        // Copied before extend_repeat changes expected, so both start from the same state.
        RepeatMatch got = expected;
        const int want = extend_repeat(scan, expected, settings);
        ASSERT_EQ(extender.extend(scan, got, settings), want)
            << read << " start " << start << " unit " << u;
        ASSERT_EQ(got.pos, expected.pos) << read << " start " << start << " unit " << u;
        ASSERT_EQ(got.phase, expected.phase) << read << " start " << start << " unit " << u;
        ASSERT_EQ(got.score, expected.score) << read << " start " << start << " unit " << u;
        ++compared;
        succeeded += want;
      }
    }
  }
  // Guards against agreement on too few cases or on failures alone.
  EXPECT_GT(compared, 10000);
  EXPECT_GT(succeeded, 100);
}

INSTANTIATE_TEST_SUITE_P(Settings, RepeatExtensionTest,
                         testing::Values(Scores{1, -2}, Scores{1, -1}, Scores{2, -3}, Scores{3, -2},
                                         Scores{8, -2}, Scores{1, INT_MIN},
                                         Scores{INT_MAX, INT_MIN}));

TEST(RepeatExtender, LeftToThePlainRecursionWhenTheDegradeBoundCanStop) {
  // With the default scores no score of a read below 2000 bases reaches 2000.
  EXPECT_TRUE(RepeatExtender::applies(1999, {}));
  EXPECT_FALSE(RepeatExtender::applies(2000, {}));
  // At 10 points a base, 250 bases could score 2500, past 2000.
  EXPECT_FALSE(RepeatExtender::applies(250, ScanSettings{10, -2}));
  EXPECT_TRUE(RepeatExtender::applies(250, ScanSettings{INT_MAX, INT_MIN}));
  EXPECT_FALSE(RepeatExtender::applies(250, ScanSettings{INT_MAX, -1}));
}

}  // namespace
}  // namespace genotyper

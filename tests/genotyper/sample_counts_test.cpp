// The compact per-sample counts against a plain map, and the sample keys of the columns.
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "genotyper/sample_counts.h"

namespace {

using namespace genotyper;

std::vector<SampleCount> as_vector(const std::map<std::int32_t, std::int64_t>& plain) {
  std::vector<SampleCount> out;
  for (const auto& [sample, count] : plain) out.push_back({sample, count});
  return out;
}

// Each round deals random additions between two count objects and gives the map all of them, so
// the comparison covers add and merge together.
TEST(SampleCounts, AgreesWithAPlainMap) {
  std::mt19937 rng(5);
  for (int round = 0; round < 200; ++round) {
    SampleCounts counts;
    SampleCounts other;
    std::map<std::int32_t, std::int64_t> plain;
    // Mostly ascending samples, as loading adds them, with jumps back as repeated names give.
    const std::int32_t samples = 1 + static_cast<std::int32_t>(rng() % 40);
    std::int32_t sample = 0;
    for (int i = static_cast<int>(rng() % 60); i > 0; --i) {
      sample = rng() % 4 == 0 ? static_cast<std::int32_t>(rng() % samples)
                              : std::min<std::int32_t>(samples - 1, sample + rng() % 2);
      // Counts start at 1, so the map never holds a sample with a zero count that the compact form
      // would have to match.
      const std::int64_t count = 1 + rng() % 1000;
      (rng() % 3 == 0 ? other : counts).add(sample, count);
      plain[sample] += count;
    }
    counts.merge(other);
    // A map iterates by ascending key without duplicates, so the merged counts must do the same to
    // compare equal.
    ASSERT_EQ(std::vector<SampleCount>(counts.begin(), counts.end()), as_vector(plain)) << round;
    std::int64_t total = 0;
    // The range reaches one key past either end. Samples -1 and `samples` are never added and must
    // count as 0.
    for (std::int32_t s = -1; s <= samples; ++s) {
      const auto found = plain.find(s);
      EXPECT_EQ(counts.count(s), found == plain.end() ? 0 : found->second);
      if (found != plain.end()) total += found->second;
    }
    EXPECT_EQ(counts.total(), total);
  }
}

TEST(SampleKeys, RepeatedNamesShareTheirFirstKey) {
  // A new name takes the next free number: S1 gets 0, S2 gets 1, the second S1 gets 0 again and S3
  // gets 2.
  EXPECT_EQ(sample_keys({"S1", "S2", "S1", "S3", "S2"}),
            (std::vector<std::int32_t>{0, 1, 0, 2, 1}));
  EXPECT_TRUE(sample_keys({}).empty());
}

}  // namespace

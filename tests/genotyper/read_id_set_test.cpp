// The packed set of read IDs against std::unordered_set on random IDs.
#include <random>
#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

#include "genotyper/read_id_set.h"

namespace {

using genotyper::ReadIdSet;

TEST(ReadIdSet, AgreesWithAPlainSet) {
  std::mt19937 rng(11);
  for (int round = 0; round < 20; ++round) {
    ReadIdSet ids;
    std::unordered_set<std::string> plain;
    // Short IDs from a small alphabet repeat often; prefixes of one another, the empty ID and
    // IDs holding NUL bytes test the boundaries of the packed text.
    const int alphabet = 1 + static_cast<int>(rng() % 4);
    const int count = static_cast<int>(rng() % 5000);
    for (int i = 0; i < count; ++i) {
      std::string id(rng() % 6, 'a');
      for (char& c : id) c = static_cast<char>(rng() % alphabet);
      const bool added = plain.insert(id).second;
      ASSERT_EQ(ids.insert(id), added) << round << " " << i;
    }
    EXPECT_EQ(ids.size(), plain.size());
    ids.clear();
    EXPECT_EQ(ids.size(), 0u);
    EXPECT_TRUE(ids.insert("x"));
    EXPECT_FALSE(ids.insert("x"));
  }
}

}  // namespace

// The bounds in front of the flank search never reject a pair that the search finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "genotyper/flank_bounds.h"
#include "genotyper/seed_index.h"
#include "toolkit/search.h"

namespace genotyper {
namespace {

std::string random_flank(std::mt19937& rng, std::size_t length, const char* alphabet = "ACGT") {
  const std::size_t size = std::char_traits<char>::length(alphabet);
  std::string s(length, 'A');
  for (char& c : s) c = alphabet[rng() % size];
  return s;
}

// A copy with up to `edits` substitutions, deletions and insertions (now and then an N).
std::string edited(std::mt19937& rng, std::string s, int edits) {
  for (int e = 0; e < edits && !s.empty(); ++e) {
    const std::size_t at = rng() % s.size();
    switch (rng() % 3) {
      case 0: s[at] = "ACGTN"[rng() % 5]; break;
      case 1: s.erase(at, 1); break;
      default: s.insert(at, 1, "ACGT"[rng() % 4]);
    }
  }
  return s;
}

// The least edit distance between the query and any substring of the target, by the plain
// table (row 0 free: a substring may start anywhere).
int substring_distance(const std::string& target, const std::string& query) {
  std::vector<int> column(query.size() + 1);
  for (std::size_t i = 0; i <= query.size(); ++i) column[i] = static_cast<int>(i);
  int best = column.back();
  for (char t : target) {
    int diagonal = column[0];
    column[0] = 0;
    for (std::size_t i = 1; i <= query.size(); ++i) {
      const int up = column[i];
      column[i] = std::min({up + 1, column[i - 1] + 1, diagonal + (query[i - 1] == t ? 0 : 1)});
      diagonal = up;
    }
    best = std::min(best, column.back());
  }
  return best;
}

struct SearchSettings {
  int max_gap;
  float min_similarity;
};

class FlankBounds : public testing::TestWithParam<SearchSettings> {};

// Random and related pairs of flank lengths around the cut lengths, under the default settings
// and settings at the edges of the bounds (no gap allowed, many gaps, low and exact similarity,
// a threshold that is not a number).
TEST_P(FlankBounds, NeverRejectWhatTheSearchFinds) {
  const SearchSettings& settings = GetParam();
  std::mt19937 rng(static_cast<unsigned>(settings.max_gap * 131 + 7));
  int found = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string target = random_flank(rng, 12 + rng() % 10, i % 7 == 0 ? "ACGTN" : "ACGT");
    const std::string query =
        i % 3 == 0 ? random_flank(rng, 12 + rng() % 10)
                   : edited(rng, target.substr(rng() % 3), static_cast<int>(rng() % 6));
    const QueryBounds bounds(query, settings.max_gap, settings.min_similarity);
    const TargetBounds summary(target);
    const bool searched =
        toolkit::SearchSubSeq(target, query, settings.max_gap, settings.min_similarity) <
        static_cast<int>(target.size());
    found += searched;
    if (searched) {
      ASSERT_TRUE(may_be_found(bounds, summary)) << target << " " << query;
      ASSERT_TRUE(bounds.reach.within_reach(target)) << target << " " << query;
    }
  }
  EXPECT_GT(found, 100);
}

INSTANTIATE_TEST_SUITE_P(Settings, FlankBounds,
                         testing::Values(SearchSettings{2, 0.85f}, SearchSettings{0, 0.85f},
                                         SearchSettings{5, 0.7f}, SearchSettings{2, 1.0f},
                                         SearchSettings{1, 0.5f}, SearchSettings{-1, 0.85f},
                                         SearchSettings{2, std::nanf("")}));

// The bit-parallel distance test agrees with the plain table wherever it applies.
TEST(ReachFilter, SameAnswerAsThePlainTable) {
  std::mt19937 rng(11);
  int applied = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string target = random_flank(rng, rng() % 30, "ACGTN");
    const std::string query = i % 2 == 0 ? random_flank(rng, 1 + rng() % 64)
                                         : edited(rng, target, static_cast<int>(rng() % 5));
    const int max_gap = static_cast<int>(rng() % 5);
    const ReachFilter reach(query, max_gap, 0.8f);
    if (!reach.applies()) {
      EXPECT_TRUE(reach.within_reach(target));
      continue;
    }
    ++applied;
    const int n = static_cast<int>(query.size());
    const int k = n - toolkit::least_identities(n, 0.8f) + max_gap;
    ASSERT_EQ(reach.within_reach(target), substring_distance(target, query) <= k)
        << target << " " << query << " k " << k;
  }
  EXPECT_GT(applied, 10000);
}

TEST(Composition, CommonCountIsTheSumOfTheSmallerCounts) {
  std::mt19937 rng(5);
  for (int i = 0; i < 2000; ++i) {
    const std::string a = random_flank(rng, rng() % 40, "ACGTN");
    const std::string b = random_flank(rng, rng() % 40, "ACGTN");
    int expected = 0;
    for (char c : std::string("ACGTN"))
      expected += static_cast<int>(
          std::min(std::count(a.begin(), a.end(), c), std::count(b.begin(), b.end(), c)));
    ASSERT_EQ(Composition(a).common(Composition(b)), expected) << a << " " << b;
  }
  EXPECT_TRUE(Composition("AC-GT").unbounded);
  EXPECT_TRUE(Composition(std::string(128, 'A')).unbounded);
  EXPECT_FALSE(Composition(std::string(127, 'A')).unbounded);
}

// The index offers exactly the cards that pass its 3-gram and base-count bounds, earliest first,
// across word boundaries and for any range.
TEST(SeedIndex, OffersTheEarliestCardThatPassesTheBounds) {
  std::mt19937 rng(3);
  std::vector<std::string> lefts;
  std::vector<std::string> rights;
  SeedIndex index;
  for (std::uint32_t k = 0; k < 300; ++k) {
    lefts.push_back(random_flank(rng, 18));
    rights.push_back(random_flank(rng, 19));
    index.add({TargetBounds(lefts.back()), TargetBounds(rights.back()), 1000 + k});
  }
  for (int i = 0; i < 300; ++i) {
    const std::size_t near = rng() % lefts.size();
    const std::string left = edited(rng, lefts[near], static_cast<int>(rng() % 4));
    const std::string right = edited(rng, rights[near], static_cast<int>(rng() % 4));
    const std::string left_rc = random_flank(rng, 18);
    const std::string right_rc = random_flank(rng, 19);
    const CandidateBounds candidate{
        {QueryBounds(left, 2, 0.85f), QueryBounds(left_rc, 2, 0.85f)},
        {QueryBounds(right, 2, 0.85f), QueryBounds(right_rc, 2, 0.85f)}};
    const std::size_t from = rng() % 200;
    const std::size_t to = from + rng() % 120;
    // Every card the bounds let pass is offered in order; the first one taken is returned.
    const std::size_t taken = rng() % 3;
    std::vector<std::uint32_t> offered;
    const std::uint32_t got = index.first(candidate, from, to, [&](const SeedCard& card) {
      offered.push_back(card.seed);
      return offered.size() > taken;
    });
    std::vector<std::uint32_t> expected;
    for (std::size_t k = from; k < std::min(to, lefts.size()) && expected.size() <= taken; ++k) {
      const TargetBounds l(lefts[k]);
      const TargetBounds r(rights[k]);
      if ((may_be_found(candidate.left[0], l) && may_be_found(candidate.right[0], r)) ||
          (may_be_found(candidate.left[1], l) && may_be_found(candidate.right[1], r)))
        expected.push_back(static_cast<std::uint32_t>(1000 + k));
    }
    ASSERT_EQ(offered, expected) << i;
    EXPECT_EQ(got, expected.size() > taken ? expected.back() : SeedIndex::none);
  }
}

}  // namespace
}  // namespace genotyper

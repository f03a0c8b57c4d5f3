#include "demultiplexer/query_search.h"

#include <gtest/gtest.h>

#include <cctype>

#include <random>
#include <string>
#include <vector>

#include "demultiplexer/packed_bounds.h"
#include "demultiplexer/packed_group_bounds.h"
#include "toolkit/search.h"

using toolkit::SearchSubSeq;

using namespace demultiplexer;

namespace {

class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(engine_() % n); }
  std::string bases(std::size_t n, std::string_view alphabet = "ACGT") {
    std::string s(n, 'A');
    for (char& c : s) c = alphabet[below(alphabet.size())];
    return s;
  }
  // Up to `edits` substitutions, insertions and deletions.
  // Up to `bases` bases inserted inside s.
  std::string insert(std::string s, std::size_t bases) {
    for (std::size_t e = below(bases + 1); e > 0 && s.size() > 1; --e)
      s.insert(1 + below(s.size() - 1), 1, "ACGT"[below(4)]);
    return s;
  }
  std::string mutate(std::string s, std::size_t edits) {
    for (std::size_t e = below(edits + 1); e > 0 && !s.empty(); --e) {
      const std::size_t at = below(s.size());
      switch (below(3)) {
        case 0: s[at] = "ACGT"[below(4)]; break;
        case 1: s.insert(at, 1, "ACGT"[below(4)]); break;
        default: s.erase(at, 1); break;
      }
    }
    return s;
  }

 private:
  std::mt19937_64 engine_;
};

// Targets that hold the query, a damaged copy of it, a copy with bases inserted, a repeat, or
// nothing, with thresholds as the demultiplexer uses them and some stricter or looser ones.
TEST(QuerySearch, AnswersAreSearchSubSeqs) {
  Random r(7);
  const struct {
    int max_gap;
    float min_similarity;
  } settings[] = {{2, 0.85F}, {2, 0.95F}, {1, 0.95F}, {0, 0.85F}, {1, 0.5F},
                  {3, 0.7F},  {1, 0.0F},  {1, 1.0F},  {1, 1.5F}};
  int rejected = 0;
  QueryScratch scratch;
  for (int round = 0; round < 20000; ++round) {
    const auto [max_gap, min_similarity] = settings[round % std::size(settings)];
    const std::size_t n = 1 + r.below(round % 5 == 0 ? 70 : 24);
    const std::string query = round % 7 == 0 ? r.bases(n, "AC") : r.bases(n);
    std::string target;
    switch (r.below(6)) {
      case 0: target = r.bases(r.below(250)); break;
      case 1: target = r.bases(r.below(60)) + r.mutate(query, 4) + r.bases(r.below(150)); break;
      case 2: target = r.bases(r.below(40)) + r.mutate(query, 2); break;
      case 3: {  // a repeat: the leftmost copy of the aligned suffix lies earlier
        const std::string unit = query.substr(0, 1 + r.below(std::min<std::size_t>(n, 5)));
        while (target.size() < 40 + r.below(120)) target += unit;
        target = r.mutate(target, 3);
        break;
      }
      case 4: target = r.bases(r.below(30), "AC") + r.mutate(query, 6); break;
      default: target = r.bases(r.below(50)) + r.insert(query, 3) + r.bases(r.below(50)); break;
    }
    const QuerySearch search(query, max_gap, min_similarity);
    const int expected = SearchSubSeq(target, query, max_gap, min_similarity);
    const std::uint64_t before = scratch.rejections;
    ASSERT_EQ(search.find(target, scratch), expected)
        << "target " << target << " query " << query << " " << max_gap << " " << min_similarity;
    rejected += static_cast<int>(scratch.rejections - before);
    const int limit = static_cast<int>(r.below(target.size() + 2));
    const int below = search.find_below(target, limit, scratch);
    if (expected < limit)
      ASSERT_EQ(below, expected) << "target " << target << " query " << query << " limit " << limit;
    else
      ASSERT_GE(below, limit) << "target " << target << " query " << query;
  }
  // The bound did its work on most of the targets that hold no copy of the query.
  EXPECT_GT(rejected, 1000);
}

TEST(QuerySearch, BothBoundsAtOnceAgreeWithEachAlone) {
  Random r(11);
  for (int round = 0; round < 2000; ++round) {
    const QuerySearch a(r.bases(15 + r.below(10)), 2, 0.85F);
    const QuerySearch b(r.bases(15 + r.below(10)), round % 3 == 0 ? 9 : 2, 0.85F);
    std::string ta = r.bases(r.below(120)) + r.mutate(std::string(a.query()), 5);
    std::string tb = r.below(2) ? ta : r.bases(r.below(40)) + r.mutate(std::string(b.query()), 5);
    if (r.below(3) == 0) ta = r.bases(r.below(200));
    bool in_a = false;
    bool in_b = false;
    QuerySearch::within_bound_both(a, ta, b, tb, in_a, in_b);
    ASSERT_EQ(in_a, a.within_bound(ta));
    ASSERT_EQ(in_b, b.within_bound(tb));
  }
}

// Two queries in one word agree with each alone, over prefixes of one target of any lengths,
// for queries short enough to share the word and for longer ones, which run apart.
TEST(QuerySearch, PackedBoundsAgreeWithEachAlone) {
  Random r(13);
  for (int round = 0; round < 20000; ++round) {
    const std::size_t longest = round % 10 == 0 ? 40 : 31;
    const QuerySearch a(r.bases(1 + r.below(longest)), static_cast<int>(r.below(3)),
                        round % 4 == 0 ? 0.95F : 0.85F);
    const QuerySearch b(r.bases(1 + r.below(longest), round % 5 == 0 ? "AC" : "ACGT"),
                        static_cast<int>(r.below(3)), 0.85F);
    std::string target = r.bases(r.below(80));
    if (r.below(2)) target += r.mutate(std::string(a.query()), 6);
    if (r.below(2)) target += r.mutate(std::string(b.query()), 6);
    target += r.bases(r.below(40));
    const std::size_t length_a = r.below(target.size() + 10);
    const std::size_t length_b = r.below(3) == 0 ? length_a : r.below(target.size() + 10);
    const PackedBounds packed(a, b);
    bool in_a = false;
    bool in_b = false;
    packed.within(a, b, target, length_a, length_b, in_a, in_b);
    ASSERT_EQ(in_a, a.within_bound(std::string_view(target).substr(0, length_a)))
        << a.query() << " " << b.query() << " " << target << " " << length_a;
    ASSERT_EQ(in_b, b.within_bound(std::string_view(target).substr(0, length_b)))
        << a.query() << " " << b.query() << " " << target << " " << length_b;
  }
}

// Eight queries in one vector agree with each alone, over prefixes of one target of any
// lengths, with places left empty; a group with a query too long to pack says so.
TEST(QuerySearch, PackedGroupBoundsAgreeWithEachAlone) {
  Random r(17);
  for (int round = 0; round < 5000; ++round) {
    const bool one_long = round % 10 == 0;
    std::vector<QuerySearch> queries;
    for (std::size_t q = 0; q < PackedGroupBounds::queries; ++q)
      queries.emplace_back(r.bases(one_long && q == 3 ? 32 + r.below(20) : 8 + r.below(24)),
                           static_cast<int>(r.below(3)), q % 3 == 0 ? 0.95F : 0.85F);
    std::array<const QuerySearch*, PackedGroupBounds::queries> group{};
    const std::size_t used = 1 + r.below(PackedGroupBounds::queries);
    for (std::size_t q = 0; q < used; ++q) group[q] = &queries[q];
    std::string target = r.bases(r.below(60));
    for (std::size_t q = 0; q < used; ++q)
      if (r.below(4) == 0) target += r.mutate(std::string(queries[q].query()), 6);
    target += r.bases(r.below(40));
    std::array<std::size_t, PackedGroupBounds::queries> lengths{};
    for (std::size_t& length : lengths) length = r.below(target.size() + 10);
    const PackedGroupBounds packed(group);
    ASSERT_EQ(packed.packed(), !(one_long && used > 3));
    if (!packed.packed()) continue;
    std::array<bool, PackedGroupBounds::queries> in{};
    packed.within(target, lengths, in);
    for (std::size_t q = 0; q < PackedGroupBounds::queries; ++q) {
      const bool expected =
          q < used && queries[q].within_bound(std::string_view(target).substr(0, lengths[q]));
      ASSERT_EQ(in[q], expected) << "query " << q << " " << queries[q].query() << " target "
                                 << target << " length " << lengths[q];
    }
  }
}

TEST(QuerySearch, EdgeQueriesAndTargets) {
  // Empty query, empty target, a query longer than the word, bytes outside ACGT.
  const std::string long_query(80, 'A');
  const struct {
    std::string target;
    std::string query;
  } cases[] = {{"ACGT", ""},
               {"", "ACGT"},
               {std::string(100, 'A'), long_query},
               {std::string(79, 'A') + "C", long_query},
               {"NNACGTNN", "ACGN"},
               {"acgtACGT", "ACGT"},  // a target in lower case is searched in upper case
               {"TTTTTTTTTTTTGC", "TTTTTC"}};
  for (const auto& c : cases) {
    const QuerySearch search(c.query, 2, 0.85F);
    QueryScratch scratch;
    std::string upper = c.target;
    for (char& b : upper) b = static_cast<char>(std::toupper(static_cast<unsigned char>(b)));
    EXPECT_EQ(search.find(c.target, scratch), SearchSubSeq(upper, c.query, 2, 0.85F)) << c.target;
  }
}

}  // namespace

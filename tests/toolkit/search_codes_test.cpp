// The search with a query's IUPAC codes: known cases, and the edit-distance bound (with its
// equalities) never changing an answer on random queries with codes.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "toolkit/nucleotide_codes.h"
#include "toolkit/search.h"

namespace {

using toolkit::SearchScratch;
using toolkit::SearchSubSeq;
using toolkit::SearchSubSeqUnbounded;

TEST(SearchSubSeqCodes, CodesMatchTheirBases) {
  const struct {
    const char* target;
    const char* query;
    int expected;
  } cases[] = {
      {"TTACGTACGTAA", "ACRTAYGT", 2},            // R = A/G, Y = C/T, found as it stands
      {"TTACATACGTAA", "ACRTAYGT", 2},            // one base outside R, aligned at 7/8
      {"TTACGTNCGTAA", "ACGTACGT", 2},            // a read's N is a mismatch
      {"TTACGTACGTAA", "NNNNNNNN", 0},            // N matches any base
      {"CCCCCCCCCCCC", "GGGGRGGG", 12},           // nothing near
      {"TTGACCTTAGGCATTAGA", "GACCTAGNCATT", 2},  // codes and a gap
  };
  SearchScratch scratch;
  for (const auto& c : cases) {
    EXPECT_EQ(SearchSubSeq(c.target, c.query, 2, 0.85F, scratch, true), c.expected)
        << c.query << " in " << c.target;
    EXPECT_EQ(SearchSubSeqUnbounded(c.target, c.query, 2, 0.85F, scratch, true), c.expected)
        << c.query << " in " << c.target;
  }
}

// Queries with codes, targets holding a copy with the codes resolved to any of their bases and
// then altered, or unrelated: the bounded search equals the alignment alone, and a query of
// plain bases gives the answer of the byte search.
TEST(SearchSubSeqCodes, BoundNeverChangesTheResult) {
  std::mt19937 rng(20270105);
  const std::string codes = "RYSWKMBDHVN";
  auto random_seq = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "ACGT"[rng() % 4];
    return s;
  };
  SearchScratch scratch;
  int found = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string query = random_seq(6 + rng() % 20);
    const bool plain = round % 5 == 0;
    if (!plain)
      for (int k = static_cast<int>(1 + rng() % 4); k > 0; --k)
        query[rng() % query.size()] = codes[rng() % codes.size()];
    std::string copy = query;
    for (char& c : copy) {
      std::string bases;
      for (const char b : std::string("ACGT"))
        if (toolkit::base_matches(c, b)) bases += b;
      c = bases[rng() % bases.size()];
    }
    for (int e = static_cast<int>(rng() % 4); e > 0; --e) {
      const std::size_t at = rng() % copy.size();
      switch (rng() % 3) {
        case 0: copy[at] = "ACGT"[rng() % 4]; break;
        case 1: copy.erase(at, 1); break;
        default: copy.insert(at, 1, "ACGT"[rng() % 4]); break;
      }
    }
    const std::string target = rng() % 5 == 0
                                   ? random_seq(30 + rng() % 40)
                                   : random_seq(rng() % 30) + copy + random_seq(rng() % 30);
    const int max_gap = static_cast<int>(rng() % 3);
    const float min_similarity = rng() % 2 ? 0.85F : 0.75F;
    const int bounded = SearchSubSeq(target, query, max_gap, min_similarity, scratch, true);
    ASSERT_EQ(bounded, SearchSubSeqUnbounded(target, query, max_gap, min_similarity, scratch, true))
        << query << " in " << target;
    if (plain) {
      ASSERT_EQ(bounded, SearchSubSeq(target, query, max_gap, min_similarity, scratch))
          << query << " in " << target;
    }
    found += bounded < static_cast<int>(target.size());
  }
  EXPECT_GT(found, 10000);
}

}  // namespace

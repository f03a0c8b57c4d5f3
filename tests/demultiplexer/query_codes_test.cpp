// QuerySearch with IUPAC codes in the query and reads in either case: its bounds and its
// gapped-copy test never change SearchSubSeq's answer on the upper-cased read.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>

#include "demultiplexer/query_search.h"
#include "toolkit/nucleotide_codes.h"
#include "toolkit/search.h"

namespace {

using demultiplexer::QueryScratch;
using demultiplexer::QuerySearch;

// Each round plants a damaged copy of a random query between random flanks and holds both searches
// to the reference's position; the fixed seed makes a failing round repeatable.
TEST(QuerySearchCodes, AnswersAreSearchSubSeqsOnTheUpperCasedRead) {
  std::mt19937 rng(20270106);
  const std::string codes = "RYSWKMBDHVN";
  auto random_seq = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "ACGT"[rng() % 4];
    return s;
  };
  // Both scratches outlive the rounds, so state left over from one search would show in a later
  // one.
  QueryScratch scratch;
  toolkit::SearchScratch reference;
  int found = 0;
  for (int round = 0; round < 10000; ++round) {
    std::string query = random_seq(8 + rng() % 16);
    // Zero to three draws, so some queries stay plain ACGT.
    for (int k = static_cast<int>(rng() % 4); k > 0; --k)
      query[rng() % query.size()] = codes[rng() % codes.size()];
    std::string copy = query;
    // Each code is redrawn until the base matches it, so R ends as A or G.
    for (char& c : copy) {
      char base = "ACGT"[rng() % 4];
      while (!toolkit::base_matches(c, base)) base = "ACGT"[rng() % 4];
      c = base;
    }
    for (int e = static_cast<int>(rng() % 4); e > 0; --e)
      copy[rng() % copy.size()] = "ACGT"[rng() % 4];
    std::string read = random_seq(rng() % 40) + copy + random_seq(rng() % 40);
    // Taken before the lowering below; the read holds only upper-case ACGT here.
    std::string upper = read;
    if (rng() % 3 == 0)
      for (char& c : read) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const int max_gap = static_cast<int>(rng() % 3);
    const float min_similarity = rng() % 2 ? 0.85F : 0.95F;
    const QuerySearch search(query, max_gap, min_similarity);
    const bool codes_in_query = query.find_first_not_of("ACGT") != std::string::npos;
    const int expected =
        toolkit::SearchSubSeq(upper, query, max_gap, min_similarity, reference, codes_in_query);
    ASSERT_EQ(search.find(read, scratch), expected) << query << " in " << read;
    const int limit = static_cast<int>(rng() % 60);
    const int below = search.find_below(read, limit, scratch);
    // Past the limit the exact position is not required: with limit 20 and answer 35, any result
    // from 20 up passes.
    if (expected < limit)
      ASSERT_EQ(below, expected) << query << " in " << read;
    else
      ASSERT_GE(below, limit) << query << " in " << read;
    found += expected < static_cast<int>(read.size());
  }
  // Keeps the comparison from passing mostly on reads without a hit.
  EXPECT_GT(found, 3000);
}

}  // namespace

/*
 * Checks the toolkit's edit distance against a plain dynamic-programming table. For each random
 * pattern and text, plain_last_row gives the expected distances, which are compared with
 * EditColumn after each step and then with edit_distance_within in both modes. Fixed cases cover
 * extra base equalities and the search bound.
 */
#include "toolkit/edit_distance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "toolkit/nucleotide_codes.h"

namespace {

// The textbook table: the least distance of the whole pattern to a stretch of `text` ending at
// each base (infix: the front is free), or to the whole text (global).
std::vector<int> plain_last_row(const std::string& pattern, const std::string& text, bool infix) {
  std::vector<int> row(text.size() + 1);
  // An infix match may begin at any base, so an empty pattern costs 0 everywhere; in the global
  // form j unmatched bases cost j.
  for (std::size_t j = 0; j <= text.size(); ++j) row[j] = infix ? 0 : static_cast<int>(j);
  for (std::size_t i = 1; i <= pattern.size(); ++i) {
    // One row is updated in place, so the old value at j - 1 has to be saved before it is
    // overwritten. For pattern "A" and text "CA" in infix form, 0 0 0 becomes 1 1 0.
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= text.size(); ++j) {
      const int up = row[j];
      row[j] =
          std::min({diagonal + (pattern[i - 1] == text[j - 1] ? 0 : 1), up + 1, row[j - 1] + 1});
      diagonal = up;
    }
  }
  return row;
}

std::string random_bases(std::mt19937& random, std::size_t length) {
  std::string s(length, 'A');
  for (char& c : s) c = "ACGT"[random() % 4];
  return s;
}

TEST(EditDistance, BitColumnAndEdlibEqualTheTableOnRandomInputs) {
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    // At most 64 bases, so that the pattern's positions fit the 64 bits of one match mask.
    const std::string pattern = random_bases(random, 1 + random() % 64);
    std::string text = random_bases(random, random() % 90);
    if (round % 3 == 0 && text.size() >= pattern.size())  // a near copy inside
      text.replace(random() % (text.size() - pattern.size() + 1), pattern.size(), pattern);
    const std::vector<int> infix = plain_last_row(pattern, text, true);
    const std::array<std::uint64_t, 256> eq = toolkit::match_positions(pattern);
    toolkit::EditColumn column(pattern.size());
    EXPECT_EQ(column.score(), infix[0]);
    for (std::size_t j = 0; j < text.size(); ++j)
      ASSERT_EQ(column.step(eq[static_cast<unsigned char>(text[j])]), infix[j + 1])
          << pattern << " " << text << " " << j;

    // Index 0 takes part too: it is the empty stretch, which costs the whole pattern length.
    const int best = *std::min_element(infix.begin(), infix.end());
    const int global = plain_last_row(pattern, text, false).back();
    const int limit = static_cast<int>(random() % 8);
    using toolkit::EditMode;
    EXPECT_EQ(toolkit::edit_distance_within(pattern, text, limit, EditMode::Infix),
              best <= limit ? best : -1);
    EXPECT_EQ(toolkit::edit_distance_within(pattern, text, limit, EditMode::Global),
              global <= limit ? global : -1);
  }
  // A code equals the bases it stands for, when told.
  const toolkit::Equality r[] = {{'R', 'A'}, {'R', 'G'}};
  // "AGA" inside the text matches at distance 0 when R equals G; without the pairs it costs 1,
  // above the limit of 0.
  EXPECT_EQ(toolkit::edit_distance_within("ARA", "TTAGATT", 0, toolkit::EditMode::Infix, r), 0);
  EXPECT_EQ(toolkit::edit_distance_within("ARA", "TTAGATT", 0, toolkit::EditMode::Infix), -1);
}

TEST(EditDistance, SearchBound) {
  EXPECT_EQ(toolkit::search_distance_bound(20, 17, 1), 4);
  EXPECT_EQ(toolkit::search_distance_bound(20, 20, 0), 0);
  EXPECT_EQ(toolkit::search_distance_bound(20, -1, 1), -1);
}

}  // namespace

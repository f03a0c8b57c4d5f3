/*
 * Appends cards and sets each one's bit under every 3-gram of its two flanks, the words that
 * first() intersects.
 */
#include "genotyper/seed_index.h"

namespace genotyper {

void SeedIndex::add(const SeedCard& card) {
  const std::size_t k = cards_.size();
  cards_.push_back(card);
  // Card 64 opens the second group: its words start zeroed and it takes bit 0 there.
  if (k % 64 == 0) bits_.resize(bits_.size() + group_words, 0);
  std::uint64_t* group = bits_.data() + (k / 64) * group_words;
  const std::uint64_t bit = std::uint64_t{1} << (k % 64);
  const std::uint64_t sides[2] = {card.left.grams, card.right.grams};
  for (int side = 0; side < 2; ++side)
    for (std::uint64_t m = sides[side]; m != 0; m &= m - 1)
      group[side * 64 + std::countr_zero(m)] |= bit;
}

}  // namespace genotyper

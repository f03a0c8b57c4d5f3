// The seeds of one motif during stack construction, indexed by the 3-grams of their flanks, so
// that a candidate meets only the seeds that the lossless bounds of flank_bounds.h let pass,
// without visiting the others.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "genotyper/flank_bounds.h"

namespace genotyper {

// A seed class: the bounds of its flanks as targets and its class number.
struct SeedCard {
  TargetBounds left;
  TargetBounds right;
  std::uint32_t seed;
};

// The bounds of a candidate class's flanks as queries, as they are ([0]) and reverse
// complemented ([1]). A candidate joins a seed only where both flanks are found in the
// seed's flanks of the same side, in the same orientation.
struct CandidateBounds {
  QueryBounds left[2];
  QueryBounds right[2];

  // The base-count bound for both flanks in one orientation (0: as they are).
  bool counts_allow(int orientation, const SeedCard& seed) const {
    const auto o = static_cast<std::size_t>(orientation);
    return genotyper::counts_allow(left[o], seed.left) &&
           genotyper::counts_allow(right[o], seed.right);
  }
};

class SeedIndex {
 public:
  static constexpr std::uint32_t none = UINT32_MAX;

  std::size_t size() const { return cards_.size(); }
  void add(const SeedCard& card);

  // The seed of the earliest card in [from, to) that the 3-gram and base-count bounds let pass
  // and that `accept` takes, or none. Cards ruled out by the 3-gram index are not visited.
  template <typename Accept>
  std::uint32_t first(const CandidateBounds& candidate, std::size_t from, std::size_t to,
                      Accept&& accept) const {
    for (std::size_t w = from / 64; w * 64 < to; ++w) {
      const std::uint64_t* group = bits_.data() + w * group_words;
      const std::uint64_t as_is = side_bits(group, 0, candidate.left[0].pieces) &
                                  side_bits(group, 1, candidate.right[0].pieces);
      const std::uint64_t reversed = side_bits(group, 0, candidate.left[1].pieces) &
                                     side_bits(group, 1, candidate.right[1].pieces);
      std::uint64_t may = as_is | reversed;
      if (w == from / 64) may &= ~std::uint64_t{0} << (from % 64);
      if (to - w * 64 < 64) may &= (std::uint64_t{1} << (to - w * 64)) - 1;
      for (; may != 0; may &= may - 1) {
        const std::uint64_t bit = may & -may;
        const SeedCard& card = cards_[w * 64 + static_cast<std::size_t>(std::countr_zero(may))];
        if ((((as_is & bit) != 0 && candidate.counts_allow(0, card)) ||
             ((reversed & bit) != 0 && candidate.counts_allow(1, card))) &&
            accept(card))
          return card.seed;
      }
    }
    return none;
  }

 private:
  // Per 64 cards: for each side and each 3-gram, a word with the bits of the cards whose flank
  // holds it.
  static constexpr std::size_t group_words = std::size_t{2} * 64;

  // The cards of the group whose flank on `side` may hold the query: one piece with all its
  // 3-grams there (every card where the filter does not apply).
  static std::uint64_t side_bits(const std::uint64_t* group, int side, const PieceFilter& query) {
    if (query.size() == 0) return ~std::uint64_t{0};
    const std::uint64_t* grams = group + static_cast<std::ptrdiff_t>(side) * 64;
    std::uint64_t any = 0;
    for (int i = 0; i < query.size(); ++i) {
      std::uint64_t all = ~std::uint64_t{0};
      for (std::uint64_t m = query.piece(i); m != 0; m &= m - 1) all &= grams[std::countr_zero(m)];
      any |= all;
    }
    return any;
  }

  std::vector<SeedCard> cards_;
  std::vector<std::uint64_t> bits_;
};

}  // namespace genotyper

// Lossless tests of whether a flank can be found in another (the search of toolkit/search.h),
// from summaries computed once per flank. Each test fails only for pairs that the search
// rejects, so stack construction runs the search only where a test passes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace genotyper {

// Base counts of a flank. The identical columns of an alignment of two flanks form a common
// subsequence, so they number at most the sum over bases of the smaller count. Bases other
// than A, C, G and T are counted together, which only loosens the bound; a "-" in a flank
// would match alignment gaps, so its flank is never bounded, and neither is one with a count
// above 127 (the counts are kept as bytes of one word and compared all at once).
struct Composition {
  std::uint64_t counts = 0;  // byte b: the count of base b (A, C, G, T, other)
  bool unbounded = false;

  Composition() = default;
  explicit Composition(std::string_view flank);
  int common(const Composition& other) const {
    constexpr std::uint64_t high = 0x8080808080ULL;
    // Per byte: bit 7 set where counts >= other.counts (both below 128).
    const std::uint64_t ge = ((counts | high) - other.counts) & high;
    const std::uint64_t take_other = (ge >> 7) * 0xFF;
    const std::uint64_t least = (other.counts & take_other) | (counts & ~take_other);
    return static_cast<int>((least * 0x0101010101ULL) >> 32 & 0xFF);
  }
};

// The 3-grams of A, C, G and T in a text, as a set of 64 bits.
std::uint64_t gram_set(std::string_view text);

// The search finds a query only when some substring of the target lies within edit distance
// k = n - s + max_gap of it (n the query's length, s the least identities that reach the
// similarity): without one it rejects the query before any alignment. Cut the query into k + 1
// pieces: each edit touches at most one piece, so one piece occurs verbatim in that substring
// and every 3-gram of that piece is a 3-gram of the target. The filter fails when no piece has
// all its 3-grams in the target's set. It applies where every piece is at least 3 bases of A,
// C, G and T; elsewhere it lets every target pass.
class PieceFilter {
 public:
  static constexpr int max_pieces = 6;

  PieceFilter() = default;
  PieceFilter(std::string_view query, int max_gap, float min_similarity);
  // The number of pieces, 0 where the filter does not apply, and the 3-grams of each.
  int size() const { return pieces_; }
  std::uint64_t piece(int i) const { return masks_[static_cast<std::size_t>(i)]; }
  // False only when the query cannot be found in a target with these 3-grams.
  bool may_occur_in(std::uint64_t target_grams) const {
    for (int i = 0; i < pieces_; ++i)
      if ((masks_[static_cast<std::size_t>(i)] & ~target_grams) == 0) return true;
    return pieces_ == 0;
  }

 private:
  std::array<std::uint64_t, max_pieces> masks_{};
  int pieces_ = 0;  // 0: the filter does not apply
};

// The search's own edit-distance bound, computed bit-parallel (Myers' algorithm, one column of
// the distance table per target base) for queries of up to 64 bases of A, C, G and T: whether
// some substring of the target lies within edit distance k = n - s + max_gap of the query. It
// applies where the search tests that bound (0 <= k < n); elsewhere every target passes.
class ReachFilter {
 public:
  static constexpr int max_length = 64;

  ReachFilter() = default;
  ReachFilter(std::string_view query, int max_gap, float min_similarity);
  bool applies() const { return length_ > 0; }
  // False only when no substring of the target lies within distance k of the query.
  bool within_reach(std::string_view target) const;

 private:
  std::array<std::uint64_t, 4> equal_{};  // per base, the query positions that hold it
  int length_ = 0;                        // 0: the filter does not apply
  int k_ = 0;
};

// A flank as the searched-for text (as it is, or reverse complemented).
struct QueryBounds {
  PieceFilter pieces;
  ReachFilter reach;
  Composition composition;
  int need = 0;  // least identities of a passing alignment; -1: only a verbatim occurrence

  QueryBounds() = default;
  QueryBounds(std::string_view query, int max_gap, float min_similarity);
};

// A flank as the text searched in.
struct TargetBounds {
  std::uint64_t grams = 0;
  Composition composition;

  TargetBounds() = default;
  explicit TargetBounds(std::string_view target) : grams(gram_set(target)), composition(target) {}
};

// False only when the search cannot find the query in the target. A query that passes only
// verbatim (need -1) is left to the exact test.
inline bool counts_allow(const QueryBounds& query, const TargetBounds& target) {
  return query.need < 0 || query.composition.unbounded || target.composition.unbounded ||
         query.composition.common(target.composition) >= query.need;
}
inline bool may_be_found(const QueryBounds& query, const TargetBounds& target) {
  if (query.need < 0) return true;
  return query.pieces.may_occur_in(target.grams) && counts_allow(query, target);
}

}  // namespace genotyper

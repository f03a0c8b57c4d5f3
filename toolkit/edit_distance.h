// Edit distance of a short pattern against a text, in one place: the bound that spares an
// alignment, Myers' bit-parallel column for patterns of up to 64 bases, and edlib for the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace toolkit {

// The lossless bound of the approximate search: an alignment of a query of `length` bases with at
// least `identities` identities and at most `max_gap` gap columns inside the query's span puts
// the query within this edit distance of some substring of the target. -1 when no count of
// identities reaches the threshold (identities < 0): only a verbatim copy can pass. A bound of
// `length` or more lets every target through (an empty substring is that close).
inline long long search_distance_bound(int length, int identities, int max_gap) {
  if (identities < 0) return -1;
  return static_cast<long long>(length) - identities + max_gap;
}

// One column of the edit-distance table of a pattern of 1 to 64 bases against a text whose
// front is free (a search: the top row stays 0, no carry enters the horizontal deltas). It
// starts as the column of the empty text; step takes in one text base by the pattern positions
// it matches (match_positions, nucleotide_codes.h) and returns the last cell: the least
// distance of the whole pattern to a stretch of the text ending at that base.
class EditColumn {
 public:
  explicit EditColumn(std::size_t pattern_length)
      : last_row_(std::uint64_t{1} << (pattern_length - 1)),
        score_(static_cast<int>(pattern_length)) {}

  int step(std::uint64_t eq) {
    const std::uint64_t xv = eq | mv_;
    const std::uint64_t xh = (((eq & pv_) + pv_) ^ pv_) | eq;
    std::uint64_t ph = mv_ | ~(xh | pv_);
    std::uint64_t mh = pv_ & xh;
    score_ += static_cast<int>((ph & last_row_) != 0) - static_cast<int>((mh & last_row_) != 0);
    ph <<= 1;
    mh <<= 1;
    pv_ = mh | ~(xv | ph);
    mv_ = ph & xv;
    return score_;
  }
  int score() const { return score_; }

 private:
  std::uint64_t pv_ = ~std::uint64_t{0};
  std::uint64_t mv_ = 0;
  std::uint64_t last_row_;
  int score_;
};

// Characters a pattern's character also equals (a code and a base it stands for).
struct Equality {
  char first;
  char second;
};

// The edit distance by edlib, when it is at most `max_distance`; -1 when it is larger. Global
// compares the two whole strings; Infix a whole `pattern` with any substring of `text`.
enum class EditMode { Global, Infix };
int edit_distance_within(std::string_view pattern, std::string_view text, int max_distance,
                         EditMode mode, std::span<const Equality> equalities = {});

}  // namespace toolkit

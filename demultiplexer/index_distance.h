// Edit distance of an index to the best-matching stretch of a short window of a read: the
// index may start and end anywhere in the window (the bases of the window around it are free),
// each substitution, lost or extra base costs one. A read base matches an index base as
// base_matches says (IUPAC codes, either case).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace demultiplexer {

// One index prepared for many windows. Up to 64 bases the distance is computed bit-parallel
// (Myers' bit-vector algorithm, searching variant: one 64-bit step per window base, no
// allocation); longer indexes use plain_best_match.
class IndexPattern {
 public:
  explicit IndexPattern(std::string_view seq);

  // The least distance of the index to a stretch of `window`, and where the last stretch at
  // that distance ends (one past its last base; 0 for the empty stretch in front).
  struct Match {
    int distance;
    std::size_t end;
  };
  Match best_match(std::string_view window) const;
  int distance(std::string_view window) const { return best_match(window).distance; }
  std::string_view seq() const { return seq_; }

 private:
  std::string seq_;
  std::array<std::uint64_t, 256> peq_{};  // per read byte: the index positions it matches
};

// The same by the textbook table, one row per index base; the reference for IndexPattern.
IndexPattern::Match plain_best_match(std::string_view index, std::string_view window);

}  // namespace demultiplexer

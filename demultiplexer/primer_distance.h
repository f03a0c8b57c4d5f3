// Edit distance of a primer to the best stretch of a read that starts in the read's first
// bases: the stretch must start before a limit and may end anywhere, each substitution, lost
// or extra base costs one, and read bases match primer bases as base_matches says.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace demultiplexer {

// One primer prepared for many reads. Up to 64 bases the distance is computed bit-parallel
// (Myers' bit-vector algorithm, searching variant, on the reversed primer over the reversed
// read, so that each step ends at one start; no allocation); longer primers use
// plain_nearest_start.
class PrimerPattern {
 public:
  explicit PrimerPattern(std::string_view primer);

  // The least distance of a stretch starting before `limit`, and the first start at that
  // distance; for a distance of at most `max_errors` both are exact, a farther stretch is
  // reported as some distance above max_errors.
  struct Match {
    int distance;
    int start;
  };
  Match nearest_start(std::string_view read, int limit, int max_errors) const;
  std::string_view primer() const { return primer_; }

 private:
  std::string primer_;
  std::array<std::uint64_t, 256> peq_{};  // per read byte: the reversed primer's positions
};

// The same by the textbook table, one start at a time over the whole read; the reference for
// PrimerPattern. No match ({primer length + 1, -1}) when limit is 0 or the read is empty.
PrimerPattern::Match plain_nearest_start(std::string_view primer, std::string_view read, int limit);

}  // namespace demultiplexer

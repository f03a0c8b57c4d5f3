#include "demultiplexer/primer_distance.h"

#include <algorithm>
#include <vector>

#include "toolkit/edit_distance.h"
#include "toolkit/nucleotide_codes.h"

namespace demultiplexer {

PrimerPattern::PrimerPattern(std::string_view primer) : primer_(primer) {
  const std::size_t n = primer_.size();
  if (n == 0 || n > 64) return;
  peq_ = toolkit::match_positions(primer_, true);
}

PrimerPattern::Match PrimerPattern::nearest_start(std::string_view read, int limit,
                                                  int max_errors) const {
  const int n = static_cast<int>(primer_.size());
  if (n == 0 || n > 64) return plain_nearest_start(primer_, read, limit);
  const int length = static_cast<int>(read.size());
  limit = std::min(limit, length);
  Match best{n + 1, -1};
  if (limit <= 0) return best;
  // A stretch within max_errors that starts before the limit ends at most n + max_errors - 1
  // bases after its start; the read beyond cannot change such a distance.
  const int end = std::min(length, limit - 1 + n + std::max(max_errors, 0));
  // Column k takes in read base end - 1 - k: its last cell is the least distance of a stretch
  // starting there and ending anywhere before `end` (the reversed read's front is free).
  toolkit::EditColumn column(primer_.size());
  for (int s = end - 1; s >= 0; --s) {
    const int score =
        column.step(peq_[static_cast<unsigned char>(read[static_cast<std::size_t>(s)])]);
    if (s < limit && score <= best.distance) best = {score, s};
  }
  return best;
}

PrimerPattern::Match plain_nearest_start(std::string_view primer, std::string_view read,
                                         int limit) {
  const std::size_t n = primer.size();
  PrimerPattern::Match best{static_cast<int>(n) + 1, -1};
  const int starts = std::min(limit, static_cast<int>(read.size()));
  // column[i]: the distance of the primer's first i bases to the stretch read[s, s + j).
  std::vector<int> column(n + 1);
  for (int s = 0; s < starts; ++s) {
    const std::string_view rest = read.substr(static_cast<std::size_t>(s));
    for (std::size_t i = 0; i <= n; ++i) column[i] = static_cast<int>(i);
    int least = column[n];
    std::size_t stretch = 0;
    for (const char base : rest) {
      // A stretch longer than the primer by more than `least` bases is further than `least`.
      if (++stretch > n + static_cast<std::size_t>(least)) break;
      int diagonal = column[0];
      column[0] += 1;
      for (std::size_t i = 1; i <= n; ++i) {
        const int left = column[i];
        column[i] = std::min({diagonal + (toolkit::base_matches(primer[i - 1], base) ? 0 : 1),
                              left + 1, column[i - 1] + 1});
        diagonal = left;
      }
      least = std::min(least, column[n]);
    }
    if (least < best.distance) best = {least, s};
  }
  return best;
}

}  // namespace demultiplexer

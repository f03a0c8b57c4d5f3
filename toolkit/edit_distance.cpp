#include "toolkit/edit_distance.h"

#include <edlib.h>

#include <array>
#include <stdexcept>

namespace toolkit {

int edit_distance_within(std::string_view pattern, std::string_view text, int max_distance,
                         EditMode mode, std::span<const Equality> equalities) {
  // edlib's pairs, in a buffer with room for every code with every base it stands for.
  std::array<EdlibEqualityPair, 64> pairs;  // only the first `count` are read
  if (equalities.size() > pairs.size()) throw std::length_error("too many equalities for edlib");
  std::size_t count = 0;
  for (const Equality& e : equalities) pairs[count++] = {e.first, e.second};
  EdlibAlignResult result = edlibAlign(
      pattern.data(), static_cast<int>(pattern.size()), text.data(), static_cast<int>(text.size()),
      edlibNewAlignConfig(max_distance, mode == EditMode::Global ? EDLIB_MODE_NW : EDLIB_MODE_HW,
                          EDLIB_TASK_DISTANCE, count ? pairs.data() : nullptr,
                          static_cast<int>(count)));
  int distance = result.status == EDLIB_STATUS_OK ? result.editDistance : -1;
  edlibFreeAlignResult(result);
  // edlib gives the whole length when a string is empty, whatever the limit.
  if (distance > max_distance) distance = -1;
  return distance;
}

}  // namespace toolkit

// The bounds of two short queries over prefixes of one target, computed in one 64-bit word.
//
// Each query takes the top bits of one half of the word (at most 31 bases each), so that the
// last row of both stands at a fixed bit. The bits below each query hold no match and no
// vertical delta, which stops the carry of the addition coming up from the lower query and
// gives each query the zero carry-in of the searching variant; the horizontal deltas are
// cleared there before they are shifted into a query's first bit. Each half then runs exactly
// the steps of QuerySearch::within_bound, in about half the instructions of the two apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "demultiplexer/query_search.h"

namespace demultiplexer {

class PackedBounds {
 public:
  PackedBounds(const QuerySearch& a, const QuerySearch& b);

  // a.within_bound(target.substr(0, length_a)) and b.within_bound(target.substr(0, length_b));
  // a and b are the queries the object was made from.
  void within(const QuerySearch& a, const QuerySearch& b, std::string_view target,
              std::size_t length_a, std::size_t length_b, bool& in_a, bool& in_b) const;

 private:
  bool packed_ = false;  // both queries are bounded and short enough to share the word
  int length_[2] = {0, 0};
  int max_distance_[2] = {0, 0};
  std::uint64_t used_ = 0;  // the bits the two queries take
  std::array<std::uint64_t, 256> peq_{};
};

}  // namespace demultiplexer

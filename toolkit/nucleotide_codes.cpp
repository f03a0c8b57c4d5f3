/*
 * Tries every byte value against at most the first 64 bases, so that one lookup by read byte gives
 * a ready mask of matching positions.
 */
#include "toolkit/nucleotide_codes.h"

namespace toolkit {

std::array<std::uint64_t, 256> match_positions(std::string_view seq, bool reversed) {
  std::array<std::uint64_t, 256> positions{};
  const std::size_t n = seq.size() < 64 ? seq.size() : 64;
  for (std::size_t c = 0; c < positions.size(); ++c)
    for (std::size_t i = 0; i < n; ++i)
      if (base_matches(seq[i], static_cast<char>(c)))
        positions[c] |= std::uint64_t{1} << (reversed ? n - 1 - i : i);
  return positions;
}

}  // namespace toolkit

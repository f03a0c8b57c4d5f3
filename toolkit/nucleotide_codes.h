// Which read bases a base of a primer, tail or index stands for. A table sequence holds upper
// case nucleotide letters and IUPAC codes; a read base matches it when the two are the same
// letter in either case, or when the read holds A, C, G or T (U read as T) and the code stands
// for that base (N for any, R for A or G, ...). A sequence of A, C, G and T alone matches the
// bases of upper-case reads exactly as a comparison of bytes does.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace toolkit {

namespace nucleotide_codes {

// The bases a byte stands for, one bit each (A 1, C 2, G 4, T 8); 0 for a byte that is no
// nucleotide letter or code.
constexpr std::array<std::uint8_t, 256> make_base_sets() {
  std::array<std::uint8_t, 256> sets{};
  constexpr struct {
    char code;
    std::uint8_t bases;
  } codes[] = {{'A', 1},  {'C', 2},  {'G', 4}, {'T', 8},  {'U', 8}, {'R', 5},
               {'Y', 10}, {'S', 6},  {'W', 9}, {'K', 12}, {'M', 3}, {'B', 14},
               {'D', 13}, {'H', 11}, {'V', 7}, {'N', 15}};
  for (const auto& c : codes) {
    sets[static_cast<unsigned char>(c.code)] = c.bases;
    sets[static_cast<unsigned char>(c.code - 'A' + 'a')] = c.bases;
  }
  return sets;
}

inline constexpr std::array<std::uint8_t, 256> base_sets = make_base_sets();

constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A read base that is one base: A, C, G, T or U in either case.
constexpr bool is_plain_base(char c) {
  const std::uint8_t s = base_sets[static_cast<unsigned char>(c)];
  return s == 1 || s == 2 || s == 4 || s == 8;
}

}  // namespace nucleotide_codes

// Whether read base `read` matches base `code` of a table sequence.
constexpr bool base_matches(char code, char read) {
  using namespace nucleotide_codes;
  if (upper(read) == upper(code)) return true;
  return is_plain_base(read) && (base_sets[static_cast<unsigned char>(code)] &
                                 base_sets[static_cast<unsigned char>(read)]) != 0;
}

// Whether `seq` holds an IUPAC code that stands for more than one base.
constexpr bool has_ambiguity_codes(std::string_view seq) {
  for (const char c : seq)
    if (!nucleotide_codes::is_plain_base(c)) return true;
  return false;
}

// Per byte value, the positions of `seq` (at most 64 bases; position i at bit i, or at bit
// n - 1 - i when `reversed`) whose base that byte matches.
std::array<std::uint64_t, 256> match_positions(std::string_view seq, bool reversed = false);

}  // namespace toolkit

/*
 * Builds a 256-entry complement table at compile time and reads the input backwards through it, so
 * one pass reverses and complements.
 */
#include "toolkit/sequence.h"

#include <array>
#include <cstdio>

namespace toolkit {

namespace {
constexpr std::array<char, 256> make_complement_table() {
  std::array<char, 256> table{};
  for (char& c : table) c = 'N';
  // U gives A but A gives T, so reversing twice turns U into T.
  const char pairs[][2] = {{'A', 'T'}, {'C', 'G'}, {'G', 'C'}, {'T', 'A'}, {'U', 'A'}, {'N', 'N'},
                           {'R', 'Y'}, {'Y', 'R'}, {'K', 'M'}, {'M', 'K'}, {'S', 'S'}, {'W', 'W'},
                           {'B', 'V'}, {'V', 'B'}, {'D', 'H'}, {'H', 'D'}};
  for (const auto& p : pairs) {
    table[static_cast<unsigned char>(p[0])] = p[1];
    table[static_cast<unsigned char>(p[0] - 'A' + 'a')] = static_cast<char>(p[1] - 'A' + 'a');
  }
  return table;
}
constexpr std::array<char, 256> basemap = make_complement_table();
}  // namespace

void reverse_seq_into(std::string_view s, std::string& out) {
  // s must not view out, whose front is overwritten while s is still read from its back; AAC
  // becomes GTT.
  out.resize(s.size());
  for (std::size_t k = 0; k < s.size(); ++k)
    out[k] = basemap[static_cast<unsigned char>(s[s.size() - 1 - k])];
}

std::string reverse_seq(std::string_view s) {
  std::string out;
  if (s.empty()) {
    std::fputs("the source is empty, return NULL\n", stderr);
    return out;
  }
  reverse_seq_into(s, out);
  return out;
}

}  // namespace toolkit

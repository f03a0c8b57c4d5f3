// Crafted read pairs for the assignment tests: deterministic filler that matches none of the
// primers, tails or indexes used, and pairs built from pieces.
#pragma once

#include <cstdint>
#include <string>

#include "records.h"

namespace assign_test {

// M13 tails that stand between index and locus primer.
inline const std::string m13_forward = "TGTAAAACGACGGCCAGT";
inline const std::string m13_reverse = "CAGGAAACAGCTATGACC";
// Their reverse complements, where a read runs into the far end of the amplicon.
inline const std::string m13_reverse_rc = "GGTCATAGCTGTTTCCTG";
inline const std::string m13_forward_rc = "ACTGGCCGTCGTTTTACA";

// `length` bases of a fixed pseudo-random sequence chosen by `seed`.
inline std::string filler(std::size_t length, std::uint32_t seed = 1) {
  std::string s(length, 'A');
  std::uint32_t x = seed * 2654435761U + 12345U;
  for (char& c : s) {
    x = x * 1664525U + 1013904223U;
    c = "ACGT"[(x >> 28) & 3U];
  }
  return s;
}

// A quality string as long as `seq`, distinct per position so that cuts can be checked.
inline std::string quality_for(const std::string& seq) {
  std::string q(seq.size(), 'I');
  for (std::size_t i = 0; i < q.size(); ++i) q[i] = static_cast<char>('!' + i % 90);
  return q;
}

inline PE_Read make_pair(const std::string& id, const std::string& r1, const std::string& r2) {
  PE_Read pair;
  pair.read_id = id;
  pair.r1.load(std::string(r1), quality_for(r1));
  pair.r2.load(std::string(r2), quality_for(r2));
  return pair;
}

}  // namespace assign_test

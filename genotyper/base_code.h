// The 2-bit codes of the bases.
#pragma once

namespace genotyper {

// A, C, G and T as 0 to 3; -1 for anything else.
constexpr int base_code(char c) {
  switch (c) {
    case 'A': return 0;
    case 'C': return 1;
    case 'G': return 2;
    case 'T': return 3;
    default: return -1;
  }
}

}  // namespace genotyper

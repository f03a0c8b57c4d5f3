// The genotyper's own repeat scan, as the design step uses it to check a locus: the repeat it
// writes must be found whole, with exactly its length, and nothing else in the amplicon may be
// found, so that the truth says what the genotyper can measure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace simulator {

struct RepeatHit {
  int start;               // 1-based first base
  int end;                 // 1-based last base
  int unit;                // unit length, 2 to 5
  std::string motif = {};  // the class the genotyper names ("unk" when none fits)
};

std::vector<RepeatHit> scan_repeats(std::string_view seq);

}  // namespace simulator

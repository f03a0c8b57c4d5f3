// Small builders shared by the model's tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "genotyper/model/read_model.h"

namespace model_fixtures {

inline std::string repeat(const std::string& unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// A locus's counts from each sample's reads by length: a map length -> reads, or a sample that
// holds one as `reads`.
template <typename Sample>
genotyper::LocusCounts counts_of(const std::vector<Sample>& samples) {
  auto reads = [](const Sample& s) -> const std::map<int, std::int64_t>& {
    if constexpr (requires { s.reads; })
      return s.reads;
    else
      return s;
  };
  genotyper::LocusCounts c;
  for (const Sample& s : samples)
    for (const auto& [length, n] : reads(s)) c.lengths.push_back(length);
  std::sort(c.lengths.begin(), c.lengths.end());
  c.lengths.erase(std::unique(c.lengths.begin(), c.lengths.end()), c.lengths.end());
  for (const Sample& s : samples) {
    auto& row = c.counts.emplace_back(c.lengths.size(), 0);
    for (const auto& [length, n] : reads(s))
      row[static_cast<std::size_t>(std::lower_bound(c.lengths.begin(), c.lengths.end(), length) -
                                   c.lengths.begin())] = n;
  }
  return c;
}

inline genotyper::LocusCounts counts_of(const std::vector<std::map<int, std::int64_t>>& samples) {
  return counts_of<std::map<int, std::int64_t>>(samples);
}

}  // namespace model_fixtures

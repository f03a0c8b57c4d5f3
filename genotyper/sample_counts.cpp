/*
 * Keeps read counts in one vector sorted by sample, with one entry per sample. add maintains that
 * order, count relies on it for its binary search, and merge goes through add.
 */
#include "genotyper/sample_counts.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace genotyper {

void SampleCounts::add(std::int32_t sample, std::int64_t count) {
  // Samples are loaded in key order, so a new read almost always belongs at the end.
  if (counts_.empty() || counts_.back().sample < sample) {
    counts_.push_back({sample, count});
    return;
  }
  if (counts_.back().sample == sample) {
    counts_.back().count += count;
    return;
  }
  // The sample sorts before the last entry here. Inserting at the first entry not below it keeps
  // the order: with samples 2, 5 and 9, a new 7 goes in front of 9.
  auto at = std::lower_bound(counts_.begin(), counts_.end(), sample,
                             [](const SampleCount& c, std::int32_t s) { return c.sample < s; });
  if (at != counts_.end() && at->sample == sample)
    at->count += count;
  else
    counts_.insert(at, {sample, count});
}

std::int64_t SampleCounts::count(std::int32_t sample) const {
  auto at = std::lower_bound(counts_.begin(), counts_.end(), sample,
                             [](const SampleCount& c, std::int32_t s) { return c.sample < s; });
  return at != counts_.end() && at->sample == sample ? at->count : 0;
}

std::int64_t SampleCounts::total() const {
  std::int64_t sum = 0;
  for (const SampleCount& c : counts_) sum += c.count;
  return sum;
}

void SampleCounts::merge(const SampleCounts& other) {
  for (const SampleCount& c : other.counts_) add(c.sample, c.count);
}

std::vector<std::int32_t> sample_keys(const std::vector<std::string>& names) {
  std::unordered_map<std::string_view, std::int32_t> key_of;
  std::vector<std::int32_t> keys;
  keys.reserve(names.size());
  for (const std::string& name : names) {
    // The size is taken before the insertion, so a new name gets the next free key and a known one
    // keeps its own: A, B, A gives 0, 1, 0.
    auto [at, added] = key_of.try_emplace(name, static_cast<std::int32_t>(key_of.size()));
    keys.push_back(at->second);
  }
  return keys;
}

}  // namespace genotyper

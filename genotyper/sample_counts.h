// Read counts per sample, held compactly: one (sample, count) pair per sample that has reads,
// sorted by sample. A distinct read of the catalogue usually has reads in one or a few
// samples, so a short vector costs a few dozen bytes where a hash table per read would cost
// hundreds.
//
// Samples are named by key: the position of the sample's name among the distinct names of the
// sample list, in order of first appearance. Two list lines with the same name share a key, so
// their reads add up and both columns show the sum.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace genotyper {

struct SampleCount {
  std::int32_t sample = 0;
  std::int64_t count = 0;
  bool operator==(const SampleCount&) const = default;
};

class SampleCounts {
 public:
  // Adds `count` reads to the sample's count.
  void add(std::int32_t sample, std::int64_t count);
  // The sample's reads; 0 when it has none.
  std::int64_t count(std::int32_t sample) const;
  // The reads of all samples.
  std::int64_t total() const;
  // Adds every count of `other`.
  void merge(const SampleCounts& other);

  std::size_t size() const { return counts_.size(); }
  const SampleCount* data() const { return counts_.data(); }
  auto begin() const { return counts_.begin(); }
  auto end() const { return counts_.end(); }

 private:
  std::vector<SampleCount> counts_;
};

// The key of each sample column.
std::vector<std::int32_t> sample_keys(const std::vector<std::string>& names);

}  // namespace genotyper

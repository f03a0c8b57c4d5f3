// Reads per origin of one distinct read (with --origins: the label of the sample-list lines
// whose files held the read). Most distinct reads come from files of one origin, so the first
// origin's count is held inline and only a read of several origins allocates, once per further
// origin.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace genotyper {

struct OriginCount {
  std::int32_t origin = 0;
  std::int64_t count = 0;
  bool operator==(const OriginCount&) const = default;
};

class OriginCounts {
 public:
  OriginCounts() = default;
  OriginCounts(const OriginCounts& other);
  OriginCounts& operator=(const OriginCounts& other);
  OriginCounts(OriginCounts&&) noexcept = default;
  OriginCounts& operator=(OriginCounts&&) noexcept = default;
  ~OriginCounts() = default;

  // Adds `count` reads to the origin's count.
  void add(std::int32_t origin, std::int64_t count) {
    if (first_.origin == origin || first_.count == 0) {
      first_.origin = origin;
      first_.count += count;
      return;
    }
    add_further(origin, count);
  }
  // Adds every count of `other`.
  void merge(const OriginCounts& other);
  // The counts, one per origin with reads, in the order the origins were first added.
  std::vector<OriginCount> counts() const;
  bool empty() const { return first_.count == 0; }

  template <class Visit>
  void for_each(Visit&& visit) const {
    if (first_.count == 0) return;
    visit(first_);
    if (more_)
      for (const OriginCount& c : *more_) visit(c);
  }

 private:
  void add_further(std::int32_t origin, std::int64_t count);

  OriginCount first_;
  std::unique_ptr<std::vector<OriginCount>> more_;
};

}  // namespace genotyper

// Reads per origin of one distinct read (with --origins: the label of the sample-list lines
// whose files held the read), in 16 bytes. Most distinct reads come from files of one origin,
// so that origin's count is held inline; only a read of several origins allocates a vector.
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

  // Adds `count` (0 or more) reads to the origin's count.
  void add(std::int32_t origin, std::int64_t count) {
    if (!more_) {
      if (first_.count == 0) first_.origin = origin;
      if (first_.origin == origin &&
          static_cast<std::uint64_t>(count) <= UINT32_MAX - std::uint64_t{first_.count}) {
        first_.count += static_cast<std::uint32_t>(count);
        return;
      }
    }
    add_further(origin, count);
  }
  // Adds every count of `other`.
  void merge(const OriginCounts& other);
  // The counts, one per origin with reads, in the order the origins were first given reads.
  std::vector<OriginCount> counts() const;

  template <class Visit>
  void for_each(Visit&& visit) const {
    if (more_) {
      for (const OriginCount& c : *more_) visit(c);
    } else if (first_.count != 0) {
      visit(OriginCount{first_.origin, first_.count});
    }
  }

 private:
  // A second origin, or a count beyond 32 bits: every count moves to the vector.
  void add_further(std::int32_t origin, std::int64_t count);

  // One origin's count inline, 8 bytes, while it is the only one and fits.
  struct Inline {
    std::int32_t origin = 0;
    std::uint32_t count = 0;
  };
  Inline first_;
  std::unique_ptr<std::vector<OriginCount>> more_;
};

}  // namespace genotyper

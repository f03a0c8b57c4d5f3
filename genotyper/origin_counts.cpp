/*
 * Copies, merges and grows the per-origin counts of a read. Once one inline pair cannot hold them,
 * more_ takes every count and first_ stays zero.
 */
#include "genotyper/origin_counts.h"

namespace genotyper {

OriginCounts::OriginCounts(const OriginCounts& other)
    : first_(other.first_),
      more_(other.more_ ? std::make_unique<std::vector<OriginCount>>(*other.more_) : nullptr) {}

OriginCounts& OriginCounts::operator=(const OriginCounts& other) {
  // The copy is complete before it is moved in, so a failed allocation leaves this object
  // unchanged.
  if (this != &other) *this = OriginCounts(other);
  return *this;
}

void OriginCounts::add_further(std::int32_t origin, std::int64_t count) {
  if (count == 0) return;  // an origin without reads is not listed
  if (!more_) {
    more_ = std::make_unique<std::vector<OriginCount>>();
    // first_.count is still 0 when the very first count exceeds 32 bits, say 5000000000; that
    // empty pair must not be listed.
    if (first_.count != 0) more_->push_back({first_.origin, first_.count});
    first_ = {};
  }
  for (OriginCount& c : *more_) {
    if (c.origin == origin) {
      c.count += count;
      return;
    }
  }
  more_->push_back({origin, count});
}

void OriginCounts::merge(const OriginCounts& other) {
  other.for_each([this](const OriginCount& c) { add(c.origin, c.count); });
}

std::vector<OriginCount> OriginCounts::counts() const {
  std::vector<OriginCount> all;
  for_each([&all](const OriginCount& c) { all.push_back(c); });
  return all;
}

}  // namespace genotyper

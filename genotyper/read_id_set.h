// The read IDs of one sample, kept to find a repeated ID. The IDs are packed one behind the
// other in one text and indexed by an open-addressing table of offsets, so an ID costs its
// length plus one byte and about 16 bytes of table instead of a heap node per ID.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/probe_table.h"

namespace genotyper {

class ReadIdSet {
 public:
  // Adds `id`; false when it is already in the set.
  bool insert(std::string_view id);
  std::size_t size() const { return slots_.size(); }
  void clear();

 private:
  // A slot holds 1 + the offset of an ID in ids_ (0: empty) in its high bits and 16 bits of the
  // ID's hash in its low bits, so most mismatches are ruled out without reading the text.
  static constexpr unsigned tag_bits = 16;
  static constexpr std::uint64_t tag_mask = (std::uint64_t{1} << tag_bits) - 1;
  struct Slot {
    std::uint64_t bits = 0;
    bool empty() const { return bits == 0; }
  };
  bool equals(Slot slot, std::string_view id) const;
  // Where the probe for the ID of a slot starts.
  std::size_t home_of(Slot slot) const;

  std::string ids_;  // every ID followed by '\n', which no ID holds (IDs are parts of one line)
  toolkit::ProbeTable<Slot> slots_{1024};
};

}  // namespace genotyper

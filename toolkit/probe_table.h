// An open-addressing table with linear probing, for indexes whose keys live elsewhere: a slot
// holds what the caller needs to recognise its key (a hash and a pointer, an id, an offset
// into a text), and the caller says where a key's probe starts and which slot holds it. The
// table only finds and claims slots; it never erases one.
//
// The slots are a power of two in number and at most half of them are in use, so a probe ends
// soon at a slot of its key or an empty one. A default-constructed slot is empty, and a slot
// tells that it is with `empty()`.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <vector>

namespace toolkit {

template <typename Slot>
concept ProbeSlot = requires(const Slot& slot) {
  { slot.empty() } -> std::convertible_to<bool>;
};

template <ProbeSlot Slot>
class ProbeTable {
 public:
  // `least_slots` (a power of two) is the table's size once it holds anything.
  explicit ProbeTable(std::size_t least_slots) : least_slots_(least_slots) {}

  struct Place {
    Slot& slot;
    bool fresh;  // the slot was empty and is now counted in use: the caller fills it
  };

  // The slot for which `holds(slot)` is true on the probe that starts at `home`, or else the
  // first empty slot there, which the caller fills before the next call. When claiming a slot
  // could fill more than half the table, the table doubles first and every slot goes to the
  // probe of `home_of(slot)`, the home its key was given.
  template <typename Holds, typename HomeOf>
  Place find_or_claim(std::size_t home, Holds&& holds, HomeOf&& home_of) {
    if (2 * (used_ + 1) > slots_.size()) grow(home_of);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = home & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.empty()) {
        ++used_;
        return {slot, true};
      }
      if (holds(slot)) return {slot, false};
    }
  }

  // The slots in use.
  std::size_t size() const { return used_; }
  // Empties the table and gives back its memory.
  void clear() {
    std::vector<Slot>().swap(slots_);
    used_ = 0;
  }

 private:
  template <typename HomeOf>
  void grow(HomeOf& home_of) {
    std::vector<Slot> old(std::max(least_slots_, 2 * slots_.size()));
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.empty()) continue;
      std::size_t i = home_of(slot) & mask;
      while (!slots_[i].empty()) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  std::size_t least_slots_;
};

}  // namespace toolkit

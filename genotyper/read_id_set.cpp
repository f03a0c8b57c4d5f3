/*
 * Detects repeated IDs by probing a table of packed offsets into one shared text. One probe in
 * insert finds an equal ID or claims a slot, which is filled before the text is appended.
 */
#include "genotyper/read_id_set.h"

#include <cstring>
#include <functional>

namespace genotyper {

namespace {
std::uint64_t hash_of(std::string_view id) { return std::hash<std::string_view>{}(id); }
}  // namespace

bool ReadIdSet::equals(Slot slot, std::string_view id) const {
  const std::size_t at = static_cast<std::size_t>((slot.bits >> tag_bits) - 1);
  // The size test keeps both reads inside ids_; the newline test rejects a longer stored ID, such
  // as r12 when r1 is sought.
  return ids_.size() - at > id.size() && ids_[at + id.size()] == '\n' &&
         std::memcmp(ids_.data() + at, id.data(), id.size()) == 0;
}

std::size_t ReadIdSet::home_of(Slot slot) const {
  const std::size_t at = static_cast<std::size_t>((slot.bits >> tag_bits) - 1);
  const std::string_view id(ids_.data() + at, ids_.find('\n', at) - at);
  // Must equal the start that insert passes for the same ID, or probes would miss it.
  return static_cast<std::size_t>(hash_of(id) >> tag_bits);
}

bool ReadIdSet::insert(std::string_view id) {
  const std::uint64_t hash = hash_of(id);
  const std::uint64_t tag = hash & tag_mask;
  const auto [slot, fresh] = slots_.find_or_claim(
      static_cast<std::size_t>(hash >> tag_bits),
      [&](Slot s) { return (s.bits & tag_mask) == tag && equals(s, id); },
      [this](Slot s) { return home_of(s); });
  if (!fresh) return false;
  // The added 1 keeps offset 0 from looking empty: with tag 5 the first ID gives 65541.
  slot.bits = (static_cast<std::uint64_t>(ids_.size() + 1) << tag_bits) | tag;
  ids_.append(id);
  ids_.push_back('\n');
  return true;
}

void ReadIdSet::clear() {
  std::string().swap(ids_);
  slots_.clear();
}

}  // namespace genotyper

#include "genotyper/read_id_set.h"

#include <cstring>
#include <functional>

namespace genotyper {

namespace {
std::uint64_t hash_of(std::string_view id) { return std::hash<std::string_view>{}(id); }
}  // namespace

bool ReadIdSet::equals(std::uint64_t slot, std::string_view id) const {
  const std::size_t at = static_cast<std::size_t>((slot >> tag_bits) - 1);
  return ids_.size() - at > id.size() && ids_[at + id.size()] == '\n' &&
         std::memcmp(ids_.data() + at, id.data(), id.size()) == 0;
}

bool ReadIdSet::insert(std::string_view id) {
  if ((count_ + 1) * 2 > slots_.size()) grow();
  const std::uint64_t hash = hash_of(id);
  const std::uint64_t tag = hash & tag_mask;
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = static_cast<std::size_t>(hash >> tag_bits) & mask;
  while (slots_[i] != 0) {
    if ((slots_[i] & tag_mask) == tag && equals(slots_[i], id)) return false;
    i = (i + 1) & mask;
  }
  slots_[i] = (static_cast<std::uint64_t>(ids_.size() + 1) << tag_bits) | tag;
  ids_.append(id);
  ids_.push_back('\n');
  ++count_;
  return true;
}

void ReadIdSet::grow() {
  std::vector<std::uint64_t> old = std::move(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, 0);
  const std::size_t mask = slots_.size() - 1;
  for (std::uint64_t slot : old) {
    if (slot == 0) continue;
    const std::size_t at = static_cast<std::size_t>((slot >> tag_bits) - 1);
    const std::string_view id(ids_.data() + at, ids_.find('\n', at) - at);
    std::size_t i = static_cast<std::size_t>(hash_of(id) >> tag_bits) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

void ReadIdSet::clear() {
  std::string().swap(ids_);
  std::vector<std::uint64_t>().swap(slots_);
  count_ = 0;
}

}  // namespace genotyper

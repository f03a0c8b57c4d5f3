/*
 * Recognises read IDs seen shortly before by keeping their hashes in two tables, a current and a
 * previous generation. A lookup covers both, while new hashes go into the current one; once that
 * has taken half_window_ hashes, the older generation is dropped. Repeats are counted for the
 * closing report.
 */
#include "demultiplexer/repeated_ids.h"

#include <algorithm>
#include <functional>

namespace demultiplexer {

// Masking replaces a modulo only while the table size is a power of two: a half window of 4 gives
// 8 slots and mask 7.
RepeatedIds::RepeatedIds(std::size_t half_window)
    : half_window_(std::max<std::size_t>(1, half_window)),
      mask_(2 * half_window_ - 1),
      current_(2 * half_window_, 0),
      previous_(2 * half_window_, 0) {}

bool RepeatedIds::find(const std::vector<std::uint64_t>& table, std::uint64_t hash) const {
  // The probe ends because at least half the slots are empty.
  for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
    if (table[at] == hash) return true;
    if (table[at] == 0) return false;
  }
}

void RepeatedIds::insert(std::vector<std::uint64_t>& table, std::uint64_t hash) const {
  std::size_t at = hash & mask_;
  while (table[at] != 0) at = (at + 1) & mask_;
  table[at] = hash;
}

bool RepeatedIds::repeated(std::string_view id) {
  std::uint64_t hash = std::hash<std::string_view>{}(id);
  // 0 marks an empty slot, so a hash of 0 is stored as 1.
  if (hash == 0) hash = 1;
  if (find(current_, hash) || find(previous_, hash)) {
    if (count_++ == 0) first_.assign(id);
    return true;
  }
  // A full generation becomes the previous one; the tables stay at most half full.
  if (in_current_ == half_window_) {
    current_.swap(previous_);
    std::fill(current_.begin(), current_.end(), 0);
    in_current_ = 0;
  }
  insert(current_, hash);
  ++in_current_;
  return false;
}

bool RepeatedIds::report(const std::string& r1_path, const std::string& r2_path,
                         toolkit::Console& console) const {
  if (count_ == 0) return true;
  console.errf(
      "%s and %s: %llu pairs repeating the read ID of an earlier pair skipped (the first: %s)\n",
      r1_path.c_str(), r2_path.c_str(), static_cast<unsigned long long>(count_), first_.c_str());
  return false;
}

void skip_repeated_ids(PairList& pairs, RepeatedIds& ids) {
  std::size_t kept = 0;
  for (ReadPair& pair : pairs) {
    if (ids.repeated(pair.read_id)) continue;
    // Until a pair has been dropped, source and destination are the same element, which must not
    // be moved onto itself.
    if (&pairs[kept] != &pair) pairs[kept] = std::move(pair);
    ++kept;
  }
  pairs.resize(kept);
}

}  // namespace demultiplexer

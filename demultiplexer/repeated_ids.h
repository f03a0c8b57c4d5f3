// Pairs that repeat the read ID of a pair shortly before them (a record written twice, a piece
// of a file copied into it again): the repeat is skipped and counted, so that no read is
// written twice. The look-back is bounded, so that the memory stays fixed (4 MB) whatever the
// run's size: an ID is found again among at least the last 131,072 pairs (and at most the last
// 262,144), by a 64-bit hash of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "demultiplexer/records.h"
#include "toolkit/console.h"

namespace demultiplexer {

class RepeatedIds {
 public:
  // `half_window` IDs per generation (a power of two); the look-back holds two generations.
  explicit RepeatedIds(std::size_t half_window = std::size_t{1} << 17);

  // True when `id` is that of a recent pair (the pair is then counted as a repeat); otherwise
  // it is remembered.
  bool repeated(std::string_view id);
  std::uint64_t count() const { return count_; }
  // "R1 and R2: N pairs repeating the read ID of an earlier pair skipped (the first: ID)" on
  // the console's standard error when there were any; false then.
  bool report(const std::string& r1_path, const std::string& r2_path,
              toolkit::Console& console) const;

 private:
  // Open addressing tables of hashes, 0 for an empty slot.
  bool find(const std::vector<std::uint64_t>& table, std::uint64_t hash) const;
  void insert(std::vector<std::uint64_t>& table, std::uint64_t hash) const;

  std::size_t half_window_;
  std::size_t mask_;
  std::vector<std::uint64_t> current_;
  std::vector<std::uint64_t> previous_;
  std::size_t in_current_ = 0;
  std::uint64_t count_ = 0;
  std::string first_;
};

// Skips the pairs of `pairs` that repeat a recent pair's ID, keeping the order of the rest; the
// whole-run form of the check the streaming reader makes.
void skip_repeated_ids(PairList& pairs, RepeatedIds& ids);

}  // namespace demultiplexer

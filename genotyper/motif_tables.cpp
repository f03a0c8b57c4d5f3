#include "genotyper/motif_tables.h"

#include <algorithm>

#include "genotyper/base_code.h"
#include "toolkit/fatal.h"

namespace genotyper {

namespace {

constexpr int max_entries = 2 * motif_detail::pair_count(5);

// For every unit of K bases (as a base-4 code), the first table entry holding that string, or
// -1. A self-complementary class holds its string twice; both members count its occurrences.
template <int K>
constexpr auto make_entry_index(
    const std::array<std::string_view, std::size_t{2} * motif_detail::pair_count(K)>& table) {
  constexpr int total = 1 << (2 * K);
  std::array<std::int16_t, total> index{};
  index.fill(-1);
  for (std::size_t e = table.size(); e-- > 0;) {
    int code = 0;
    for (char c : table[e]) code = code * 4 + base_code(c);
    index[static_cast<std::size_t>(code)] = static_cast<std::int16_t>(e);
  }
  return index;
}

constexpr auto mono_index = make_entry_index<1>(mono);
constexpr auto di_index = make_entry_index<2>(di);
constexpr auto tri_index = make_entry_index<3>(tri);
constexpr auto tetra_index = make_entry_index<4>(tetra);
constexpr auto penta_index = make_entry_index<5>(penta);

std::span<const std::int16_t> entry_index(int unit_length) {
  switch (unit_length) {
    case 1: return mono_index;
    case 2: return di_index;
    case 3: return tri_index;
    case 4: return tetra_index;
    case 5: return penta_index;
    default: return {};
  }
}

}  // namespace

std::span<const std::string_view> motif_table(int unit_length) {
  switch (unit_length) {
    case 1: return mono;
    case 2: return di;
    case 3: return tri;
    case 4: return tetra;
    case 5: return penta;
    default: return {};
  }
}

std::string_view unit_string(int unit_length, int window_start, int window_end,
                             std::string_view seq, int canonical) {
  std::span<const std::string_view> table = motif_table(unit_length);
  if (table.empty()) toolkit::die(3, "INTERNAL error. We handle only up to penta\n");
  std::span<const std::int16_t> index = entry_index(unit_length);

  // Every entry's occurrences are counted leftmost first, each search resuming right behind
  // the previous occurrence. Walking the window once, an occurrence of entry e at i counts
  // when it begins at or after the end of the last counted occurrence of e.
  std::array<int, max_entries> counts{};
  std::array<long, max_entries> free_from{};
  const long first = std::max(window_start, 0);
  const long last = std::min<long>(window_end, static_cast<long>(seq.size()) - 1);
  const int mask = (1 << (2 * unit_length)) - 1;
  int code = 0;
  int valid = 0;  // consecutive A/C/G/T bases ending at i
  for (long i = first; i <= last; ++i) {
    int b = base_code(seq[static_cast<std::size_t>(i)]);
    if (b < 0) {
      valid = 0;
      continue;
    }
    code = ((code << 2) | b) & mask;
    if (++valid < unit_length) continue;
    int e = index[static_cast<std::size_t>(code)];
    if (e < 0) continue;
    long begin = i - unit_length + 1;
    if (begin < free_from[static_cast<std::size_t>(e)]) continue;
    ++counts[static_cast<std::size_t>(e)];
    free_from[static_cast<std::size_t>(e)] = begin + unit_length;
  }

  int winner = -1;
  int winner_count = 0;
  for (std::size_t e = 0; e < table.size(); ++e) {
    // The second member of a self-complementary pair is the same string as the first.
    std::size_t counted = (e % 2 == 1 && table[e] == table[e - 1]) ? e - 1 : e;
    if (counts[counted] > winner_count) {
      winner = static_cast<int>(e);
      winner_count = counts[counted];
    }
  }
  if (winner < 0) return "unk";
  if (canonical) return table[static_cast<std::size_t>(winner & ~1)];
  return table[static_cast<std::size_t>(winner)];
}

}  // namespace genotyper

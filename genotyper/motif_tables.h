// The motif classes of repeat units of 1 to 5 bases and the lookup that names the class of a
// stretch of sequence.
//
// A class is the set of unit strings equal up to rotation and reverse complement (AC, CA, GT
// and TG are one class). Each table lists, for one unit length, every class of primitive units
// (not a repetition of a shorter string) as a pair: its canonical motif (the least of the
// rotations of the unit and of its reverse complement, in byte order) and the reverse
// complement of that motif. Pairs are sorted by canonical motif. The tables are built at
// compile time from that rule.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace genotyper {

namespace motif_detail {

constexpr int pair_count(int k) {
  constexpr int counts[] = {0, 2, 4, 10, 33, 102};
  return counts[k];
}

constexpr char complement(char c) {
  switch (c) {
    case 'A': return 'T';
    case 'C': return 'G';
    case 'G': return 'C';
    default: return 'A';
  }
}

template <int K>
using Unit = std::array<char, K>;

template <int K>
constexpr Unit<K> reverse_complement(const Unit<K>& s) {
  Unit<K> r{};
  for (int i = 0; i < K; ++i) r[i] = complement(s[K - 1 - i]);
  return r;
}

// True when `s` rotated left by `by` sorts before `than`.
template <int K>
constexpr bool rotation_before(const Unit<K>& s, int by, const Unit<K>& than) {
  for (int i = 0; i < K; ++i) {
    char c = s[(i + by) % K];
    if (c != than[i]) return c < than[i];
  }
  return false;
}

template <int K>
constexpr bool primitive(const Unit<K>& s) {
  for (int period = 1; period < K; ++period) {
    if (K % period != 0) continue;
    bool repeats = true;
    for (int i = period; i < K && repeats; ++i) repeats = s[i] == s[i - period];
    if (repeats) return false;
  }
  return true;
}

// A unit names its class when no rotation of it or of its reverse complement sorts before it.
template <int K>
constexpr bool is_canonical(const Unit<K>& s) {
  const Unit<K> rc = reverse_complement<K>(s);
  for (int by = 0; by < K; ++by) {
    if (rotation_before<K>(s, by, s) || rotation_before<K>(rc, by, s)) return false;
  }
  return true;
}

// Entries in table order, K characters each: canonical motif, its reverse complement, ...
template <int K>
constexpr std::array<char, std::size_t{2} * pair_count(K) * K> make_storage() {
  constexpr char letters[] = {'A', 'C', 'G', 'T'};
  std::array<char, std::size_t{2} * pair_count(K) * K> out{};
  int pairs = 0;
  int total = 1;
  for (int i = 0; i < K; ++i) total *= 4;
  // Codes in increasing order enumerate the units in byte order, so emitting each unit that is
  // its own canonical motif yields the classes sorted.
  for (int code = 0; code < total; ++code) {
    Unit<K> s{};
    for (int i = 0, c = code; i < K; ++i, c /= 4) s[K - 1 - i] = letters[c % 4];
    if (!primitive<K>(s) || !is_canonical<K>(s)) continue;
    Unit<K> rc = reverse_complement<K>(s);
    for (int i = 0; i < K; ++i) {
      out[(2 * pairs) * K + i] = s[i];
      out[(2 * pairs + 1) * K + i] = rc[i];
    }
    ++pairs;
  }
  if (pairs != pair_count(K)) throw "motif table size";  // fails the constant evaluation
  return out;
}

template <int K>
inline constexpr auto storage = make_storage<K>();

template <int K>
constexpr std::array<std::string_view, std::size_t{2} * pair_count(K)> make_table() {
  std::array<std::string_view, std::size_t{2} * pair_count(K)> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = std::string_view(storage<K>.data() + i * K, K);
  }
  return table;
}

}  // namespace motif_detail

// The five tables: entries 2i and 2i + 1 are the canonical motif of class i and its reverse
// complement (the same string for self-complementary classes).
inline constexpr auto mono = motif_detail::make_table<1>();
inline constexpr auto di = motif_detail::make_table<2>();
inline constexpr auto tri = motif_detail::make_table<3>();
inline constexpr auto tetra = motif_detail::make_table<4>();
inline constexpr auto penta = motif_detail::make_table<5>();

// The table for a unit length of 1 to 5; empty for any other length.
std::span<const std::string_view> motif_table(int unit_length);

// Names the class of the window seq[window_start..window_end] (inclusive; a window reaching
// past the end of seq ends there): the table entry of that unit length with the most
// non-overlapping occurrences in the window, the earlier entry on equal counts. With
// `canonical` non-zero the answer is the class's canonical motif, otherwise the winning entry
// as the table holds it; "unk" when no entry occurs. The answer is static storage. A unit
// length outside 1 to 5 ends the process with status 3.
std::string_view unit_string(int unit_length, int window_start, int window_end,
                             std::string_view seq, int canonical);

}  // namespace genotyper

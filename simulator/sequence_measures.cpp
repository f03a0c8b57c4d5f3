/*
 * Makes and measures short base strings: random bases, distances between two strings, counts over
 * one, and two checks of repeat units that compare a unit with its own shifts and rotations.
 */
#include "simulator/sequence_measures.h"

#include <algorithm>
#include <vector>

#include "toolkit/sequence.h"

namespace simulator {

// Draws again until the base differs, which keeps the other three equally likely but uses a
// varying number of draws from the stream.
char other_base(Rng& rng, char base) {
  char b;
  do b = kBases[rng.below(4)];
  while (b == base);
  return b;
}

void append_random_bases(Rng& rng, int count, std::string& out) {
  for (int i = 0; i < count; ++i) out.push_back(kBases[rng.below(4)]);
}

std::string reverse_complement(std::string_view s) {
  std::string out;
  toolkit::reverse_seq_into(s, out);
  return out;
}

// Stops at the end of the shorter string; a longer tail is not counted.
int hamming_distance(std::string_view a, std::string_view b) {
  int d = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) d += a[i] != b[i];
  return d;
}

// Keeps one row of the table instead of all: ACG against AG gives 1.
int edit_distance(std::string_view a, std::string_view b) {
  std::vector<int> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Holds the previous row's value at j - 1, which row[j - 1] has already lost to the current
    // row.
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const int up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = up;
    }
  }
  return row[b.size()];
}

int gc_count(std::string_view s) {
  return static_cast<int>(
      std::count_if(s.begin(), s.end(), [](char c) { return c == 'G' || c == 'C'; }));
}

// Jumps from run to run; an empty string gives 0.
int longest_run(std::string_view s) {
  int best = 0;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t j = i;
    while (j < s.size() && s[j] == s[i]) ++j;
    best = std::max(best, static_cast<int>(j - i));
    i = j;
  }
  return best;
}

// Tries each proper divisor of the length as a period: ACACAC fails with 1 but repeats with 2, so
// it is not primitive. An empty unit is not primitive either.
bool is_primitive(std::string_view unit) {
  const std::size_t n = unit.size();
  for (std::size_t p = 1; p < n; ++p) {
    if (n % p != 0) continue;
    bool repeats = true;
    for (std::size_t i = p; i < n && repeats; ++i) repeats = unit[i] == unit[i - p];
    if (repeats) return false;
  }
  return n > 0;
}

// For TG the candidates are TG, GT, CA and AC, so the name is AC.
std::string canonical_motif(std::string_view unit) {
  const std::string forward(unit);
  const std::string reverse = reverse_complement(unit);
  std::string best = forward;
  for (const std::string* s : {&forward, &reverse})
    for (std::size_t r = 0; r < s->size(); ++r) {
      std::string rotated = s->substr(r) + s->substr(0, r);
      best = std::min(best, rotated);
    }
  return best;
}

}  // namespace simulator

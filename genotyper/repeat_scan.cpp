#include "genotyper/repeat_scan.h"

#include <bit>

#include "genotyper/base_code.h"
#include "genotyper/motif_tables.h"

namespace genotyper {

namespace {

// Steps after which an extension is handed from the plain recursion to the memoised one.
constexpr std::int64_t short_extension_steps = 48;

using Row = std::vector<std::uint64_t>;

// Bits p .. p + 63 of a row, for p below 64 x (row size - 1).
inline std::uint64_t window(const Row& row, std::size_t word, int shift) {
  if (shift == 0) return row[word];
  return row[word] >> shift | row[word + 1] << (64 - shift);
}

// Bits p .. p + 63 of a row moved up by `shift` (1 to 63): bit p is the row's bit p - shift.
inline std::uint64_t shifted(const Row& row, std::size_t word, int shift) {
  return row[word] << shift | (word > 0 ? row[word - 1] >> (64 - shift) : 0);
}

// The bits of word `word` that stand for positions below `limit`.
inline std::uint64_t below(std::size_t limit, std::size_t word) {
  if (limit >= 64 * (word + 1)) return ~std::uint64_t{0};
  if (limit <= 64 * word) return 0;
  return (std::uint64_t{1} << (limit - 64 * word)) - 1;
}

// Bit p of the row set to pred(p) for p < len, cleared from len on.
template <typename Pred>
void fill_row(Row& row, std::size_t words, std::size_t len, Pred pred) {
  row.assign(words + 1, 0);
  for (std::size_t p = 0; p < len; ++p)
    row[p >> 6] |= static_cast<std::uint64_t>(pred(p)) << (p & 63);
}

// The fewest matching bases in front of the first error with which an extension can succeed:
// its score must end above match_min_score, or stay above match_fail_score after the error.
int least_leading_matches(const ScanSettings& settings) {
  int need = 0;
  while (!(settings.exact_match_points * need > match_min_score ||
           settings.exact_match_points * need + settings.error_match_points > match_fail_score))
    ++need;
  return need;
}

}  // namespace

// Which (start t, unit length u) pairs can start a successful extension, for the whole read at
// once. The extension from t compares the read from t + u on with the unit seq[t .. t + u).
// Let C_u hold the positions p with seq[p] == seq[p - u] and seq[p] != 'N'. If C_u holds
// t + u .. q - 1, every base there matched its expected base (by induction: the first u of
// them are compared with the unit itself, each later one with the base u before it, which
// matched the same unit base), so at q the score is exact x r, r = q - t - u, the running best.
// If q is inside the read and seq[q] is neither N nor the expected base, q is the first error:
// the score falls to exact x r + error. When that is at or below match_fail_score, no
// alternative is tried and the loop ends (max_degrade cannot end it earlier: until q the score
// is the best, and error x max_degrade < 0); the best is then exact x r, and the extension
// fails when that is at most match_min_score. With R = least_leading_matches (at most 9, as
// exact >= 1), both hold for every r < R, whatever the points. So a pair is ruled out, without
// any extension, when the window t + u .. t + u + R - 1 lies inside the read, holds no N and is
// not all in C_u; every other pair is extended as before. Units holding an N, units of one
// repeated base and units running past the read are never candidates.
void ScanScratch::mark_candidates(std::string_view seq, const ScanSettings& settings) {
  const std::size_t len = seq.size();
  const std::size_t words =
      len / 64 + 2;  // windows of up to 9 + 5 bases behind the read stay inside
  // Reads of A, C, G, T and N (all but a few) are compared a word at a time, through one row
  // of positions per base; others base by base.
  if (seq.find_first_not_of("ACGTN") != std::string_view::npos) {
    mark_candidates_plain(seq, settings);
    return;
  }
  for (Row& plane : planes_) plane.assign(words + 1, 0);
  for (std::size_t p = 0; p < len; ++p) {
    const int code = base_code(seq[p]);
    planes_[code < 0 ? 4 : code][p >> 6] |= std::uint64_t{1} << (p & 63);
  }
  Row& n_row = work_[0];
  Row& same_row = work_[1];
  Row& c_row = work_[2];
  Row& stop_row = work_[3];
  n_row = planes_[4];
  same_row.assign(words + 1, 0);
  for (const Row& plane : planes_)
    for (std::size_t w = 0; w <= words; ++w) same_row[w] |= plane[w] & shifted(plane, w, 1);
  // Stoppers: an N or the end of the read; a window holding one is left to the extension.
  stop_row = n_row;
  for (std::size_t w = 0; w <= words; ++w) stop_row[w] |= ~below(len, w);
  any_.assign(words + 1, 0);
  const int need = least_leading_matches(settings);
  for (int u = min_unit_length; u <= max_unit_length; ++u) {
    // C_u: A, C, G or T equal to the base u before.
    c_row.assign(words + 1, 0);
    for (std::size_t b = 0; b < 4; ++b)
      for (std::size_t w = 0; w <= words; ++w)
        c_row[w] |= planes_[b][w] & shifted(planes_[b], w, u);
    mark_unit(u, words, len, need);
  }
}

void ScanScratch::mark_candidates_plain(std::string_view seq, const ScanSettings& settings) {
  const std::size_t len = seq.size();
  const std::size_t words = len / 64 + 2;
  Row& n_row = work_[0];
  Row& same_row = work_[1];
  Row& c_row = work_[2];
  Row& stop_row = work_[3];
  fill_row(n_row, words, len, [&](std::size_t p) { return seq[p] == 'N'; });
  fill_row(same_row, words, len, [&](std::size_t p) { return p > 0 && seq[p] == seq[p - 1]; });
  stop_row = n_row;
  for (std::size_t p = len; p < 64 * (words + 1); ++p)
    stop_row[p >> 6] |= std::uint64_t{1} << (p & 63);
  any_.assign(words + 1, 0);
  const int need = least_leading_matches(settings);
  for (int u = min_unit_length; u <= max_unit_length; ++u) {
    const std::size_t unit = static_cast<std::size_t>(u);
    fill_row(c_row, words, len,
             [&](std::size_t p) { return p >= unit && seq[p] == seq[p - unit] && seq[p] != 'N'; });
    mark_unit(u, words, len, need);
  }
}

void ScanScratch::mark_unit(int u, std::size_t words, std::size_t len, int need) {
  const Row& n_row = work_[0];
  const Row& same_row = work_[1];
  Row& c_row = work_[2];
  const Row& stop_row = work_[3];
  Row& marks = candidates_[u - min_unit_length];
  marks.assign(words + 1, 0);
  // pass(a): the window a .. a + need - 1 is all in C_u or holds a stopper.
  Row& pass = c_row;  // overwritten word by word; window() reads only the word ahead
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t all = ~std::uint64_t{0};
    std::uint64_t stop = 0;
    for (int k = 0; k < need; ++k) {
      all &= window(c_row, w, k);
      stop |= window(stop_row, w, k);
    }
    pass[w] = all | stop;
  }
  pass[words] = 0;
  // Only starts t with t + u <= len.
  const std::size_t starts =
      len >= static_cast<std::size_t>(u) ? len - static_cast<std::size_t>(u) + 1 : 0;
  for (std::size_t w = 0; w + 1 < words; ++w) {
    std::uint64_t bad = 0;
    std::uint64_t same = ~std::uint64_t{0};
    for (int k = 0; k < u; ++k) bad |= window(n_row, w, k);
    for (int k = 1; k < u; ++k) same &= window(same_row, w, k);
    marks[w] = window(pass, w, u) & ~bad & ~same & below(starts, w);
  }
  for (std::size_t w = 0; w < words; ++w) any_[w] |= marks[w];
}

std::size_t ScanScratch::next_candidate(std::size_t pos, std::size_t len) const {
  for (std::size_t w = pos >> 6; w < any_.size(); ++w) {
    std::uint64_t bits = any_[w];
    if (w == pos >> 6) bits &= ~std::uint64_t{0} << (pos & 63);
    if (bits != 0) return std::min(len, 64 * w + static_cast<std::size_t>(std::countr_zero(bits)));
  }
  return len;
}

int find_repeats(const ScanSeq& scan, HitList& hits, const ScanSettings& settings,
                 ScanScratch& scratch) {
  const std::string_view seq = scan.seq.substr(0, scan.len);
  const int len = static_cast<int>(seq.size());
  scratch.mark_candidates(seq, settings);
  const bool memoised = RepeatExtender::applies(seq.size(), settings);
  int found = 0;
  int pos = 0;
  while (true) {
    // Positions between candidates accept no unit and are passed one by one.
    pos = static_cast<int>(scratch.next_candidate(static_cast<std::size_t>(pos), seq.size()));
    if (pos >= len) break;
    int accepted_unit = 0;
    RepeatMatch match{};
    for (int u = min_unit_length; u <= max_unit_length; ++u) {
      if (!scratch.candidate(u, static_cast<std::size_t>(pos))) continue;
      match = RepeatMatch{pos, pos + u, u, 0, 0, 0};
      int extended = 0;
      if (!memoised) {
        extended = extend_repeat(scan, match, settings);
      } else {
        extended = extend_repeat_within(scan, match, settings, short_extension_steps);
        if (extended < 0) extended = scratch.extender_.extend(scan, match, settings);
      }
      if (extended == 1) {
        accepted_unit = u;
        break;
      }
    }
    if (accepted_unit == 0) {
      ++pos;
      continue;
    }
    const int end = match.pos;
    if (end - pos >= min_length) {
      SsrHit& hit = hits.emplace_back();
      hit.id = scan.name;
      hit.seq = scan.seq;
      hit.start = pos + 1;
      hit.end = end;
      hit.motif = unit_string(accepted_unit, pos, end - 1, seq, 1);
      ++found;
    }
    // A repeat too short to report is still passed over as a whole.
    pos = end;
  }
  return found;
}

}  // namespace genotyper

/*
 * Derives both flanks from the 1-based positions of a repeat and accepts a hit by their lengths;
 * the flanks are views, so the hit's sequence must outlive them.
 */
#include "genotyper/flanks.h"

#include "toolkit/text.h"

namespace genotyper {

namespace {
std::string_view cut(std::string_view seq, int start, int end) {
  toolkit::Span span = toolkit::CopyStrSpan(seq.size(), start, end);
  return seq.substr(static_cast<std::size_t>(span.start), static_cast<std::size_t>(span.length));
}
}  // namespace

// In a 100-base read with the repeat at 30 to 50, the left flank covers offsets 10 to 27 and the
// right one 51 to 69.
FlankPair cut_flanks(const SsrHit& hit) {
  const int length = static_cast<int>(hit.seq.size());
  const int left_start = hit.start <= 20 ? 0 : hit.start - 20;
  const int right_end = hit.end + 20 < length ? hit.end + 20 : length;
  return {cut(hit.seq, left_start, hit.start - 2), cut(hit.seq, hit.end + 1, right_end)};
}

bool has_inner_repeat(const SsrHit& hit) {
  return hit.start != -1 && hit.end != -1 && hit.start != 1 &&
         hit.end != static_cast<int>(hit.seq.size());
}

bool is_usable(const SsrHit& hit) {
  // Comes first because an unset position of -1 gives no meaningful bounds to cut at.
  if (!has_inner_repeat(hit)) return false;
  FlankPair flanks = cut_flanks(hit);
  return flanks.left.size() >= min_flank_length && flanks.right.size() >= min_flank_length;
}

}  // namespace genotyper

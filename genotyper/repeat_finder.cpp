#include "repeat_finder.h"

#include "motif_tables.h"
#include "repeat_extension.h"

namespace genotyper {

namespace {

inline int advanced(int phase, int unit_length) {
  return phase + 1 == unit_length ? 0 : phase + 1;
}

// Units made of one repeated base (or holding an N) are never candidates.
bool candidate_unit(std::string_view unit) {
  bool all_same = true;
  for (char c : unit) {
    if (c == 'N') return false;
    all_same = all_same && c == unit[0];
  }
  return !all_same;
}

}  // namespace

int testForNRepeat(const Scan_Seq& scan, Repeat_Match& match) {
  const char* seq = scan.seq.data();
  const int len = static_cast<int>(scan.len);
  Repeat_Match best = match;
  Repeat_Match cur = match;
  const int level = match.recursion_depth;
  while (cur.pos < len && cur.score > match_fail_score &&
         cur.score > best.score + error_match_points * max_degrade) {
    const char base = seq[cur.pos];
    // The read's own first unit is the template of the expected bases.
    if (base == seq[cur.start + cur.phase]) {
      cur.score += exact_match_points;
      ++cur.pos;
      cur.phase = advanced(cur.phase, cur.unit_length);
    } else if (base == 'N') {
      ++cur.pos;
      cur.phase = advanced(cur.phase, cur.unit_length);
    } else {
      cur.score += error_match_points;
      const int next_phase = advanced(cur.phase, cur.unit_length);
      if (cur.score > match_fail_score && cur.recursion_depth < max_recursion) {
        // Substitution, missing base in the read, extra base in the read; the highest score
        // wins, the earlier alternative on equal scores.
        const Repeat_Match alternatives[3] = {
            {cur.start, cur.pos + 1, cur.unit_length, next_phase, cur.score, level + 1},
            {cur.start, cur.pos, cur.unit_length, next_phase, cur.score, level + 1},
            {cur.start, cur.pos + 1, cur.unit_length, cur.phase, cur.score, level + 1},
        };
        Repeat_Match adopted{};
        for (int i = 0; i < 3; ++i) {
          Repeat_Match outcome = alternatives[i];
          testForNRepeat(scan, outcome);  // unchanged when the extension fails
          if (i == 0 || outcome.score > adopted.score) adopted = outcome;
        }
        cur = adopted;
        cur.recursion_depth = level;
      } else {
        ++cur.pos;
        cur.phase = next_phase;
      }
    }
    if (cur.score > best.score) best = cur;
  }
  if (best.score > match_min_score) {
    match = best;
    return 1;
  }
  return 0;
}

int findRepeats(const Scan_Seq& scan, HitList& hits) {
  const std::string_view seq = scan.seq.substr(0, scan.len);
  const int len = static_cast<int>(seq.size());
  // Scratch of this thread, reused for every read it scans.
  thread_local RepeatExtender extender;
  const bool memoised = RepeatExtender::applies(seq.size());
  int found = 0;
  int pos = 0;
  while (pos < len) {
    int accepted_unit = 0;
    Repeat_Match match{};
    for (int u = min_unit_length; u <= max_unit_length; ++u) {
      if (pos + u > len || !candidate_unit(seq.substr(static_cast<std::size_t>(pos),
                                                      static_cast<std::size_t>(u)))) {
        continue;
      }
      match = Repeat_Match{pos, pos + u, u, 0, 0, 0};
      if (memoised ? extender.extend(scan, match) : testForNRepeat(scan, match)) {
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
      Read& hit = hits.emplace_back();
      hit.id = scan.name;
      hit.seq = scan.seq;
      hit.start = pos + 1;
      hit.end = end;
      hit.motif = unitString(accepted_unit, pos, end - 1, seq, 1);
      ++found;
    }
    // A repeat too short to report is still passed over as a whole.
    pos = end;
  }
  return found;
}

}  // namespace genotyper

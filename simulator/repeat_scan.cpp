#include "repeat_scan.h"

#include <cstdint>
#include <unordered_map>

namespace {

constexpr int kMatch = 1;
constexpr int kError = -2;
constexpr int kMinLength = 12;
constexpr int kMinScore = 8;
constexpr int kFailScore = -1;
constexpr int kMaxRecursion = 5;
constexpr int kMaxDegrade = 1000;

struct Extension {
  int start;
  int pos;
  int unit;
  int phase;
  int score;
  int depth;
};

// The outcome of an extension depends only on the state it starts from, so outcomes are kept
// per starting state: without this the alternatives tried at every error make the work grow
// exponentially with the length of the repeat.
struct Outcome {
  Extension state;
  bool success;
};
using Memo = std::unordered_map<std::uint64_t, Outcome>;

std::uint64_t key(const Extension& m) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(m.pos)) << 32) ^
         (static_cast<std::uint64_t>(static_cast<std::uint32_t>(m.score + 65536)) << 8) ^
         static_cast<std::uint64_t>(m.phase << 4) ^ static_cast<std::uint64_t>(m.depth);
}

// Extends `m` base by base; on an error tries a substitution, a missing and an extra base and
// goes on with the best. Succeeds, replacing `m` by the best state, when that scores above
// kMinScore.
bool extend(std::string_view seq, Extension& m, Memo& memo) {
  const std::uint64_t k = key(m);
  if (const auto found = memo.find(k); found != memo.end()) {
    if (found->second.success) m = found->second.state;
    return found->second.success;
  }
  const int len = static_cast<int>(seq.size());
  Extension best = m;
  Extension cur = m;
  while (cur.pos < len && cur.score > kFailScore && cur.score > best.score + kError * kMaxDegrade) {
    const char expected = seq[static_cast<std::size_t>(cur.start + cur.phase)];
    const char base = seq[static_cast<std::size_t>(cur.pos)];
    const int advanced = (cur.phase + 1) % cur.unit;
    if (base == expected) {
      cur.score += kMatch;
      ++cur.pos;
      cur.phase = advanced;
    } else if (base == 'N') {
      ++cur.pos;
      cur.phase = advanced;
    } else {
      cur.score += kError;
      if (cur.score > kFailScore && cur.depth < kMaxRecursion) {
        const Extension tries[3] = {
            {cur.start, cur.pos + 1, cur.unit, advanced, cur.score, cur.depth + 1},
            {cur.start, cur.pos, cur.unit, advanced, cur.score, cur.depth + 1},
            {cur.start, cur.pos + 1, cur.unit, cur.phase, cur.score, cur.depth + 1},
        };
        Extension chosen{};
        bool have = false;
        for (const Extension& t : tries) {
          Extension outcome = t;
          extend(seq, outcome, memo);  // left unchanged when the extension fails
          if (!have || outcome.score > chosen.score) chosen = outcome, have = true;
        }
        chosen.depth = cur.depth;
        cur = chosen;
      } else {
        ++cur.pos;
        cur.phase = advanced;
      }
    }
    if (cur.score > best.score) best = cur;
  }
  const bool success = best.score > kMinScore;
  memo.emplace(k, Outcome{best, success});
  if (success) m = best;
  return success;
}

bool usable_unit(std::string_view seq, int pos, int unit) {
  if (pos + unit > static_cast<int>(seq.size())) return false;
  bool same = true;
  for (int i = 0; i < unit; ++i) {
    const char c = seq[static_cast<std::size_t>(pos + i)];
    if (c == 'N') return false;
    same = same && c == seq[static_cast<std::size_t>(pos)];
  }
  return !same;
}

}  // namespace

std::vector<RepeatHit> scan_repeats(std::string_view seq) {
  std::vector<RepeatHit> hits;
  const int len = static_cast<int>(seq.size());
  int pos = 0;
  Memo memo;
  while (pos < len) {
    bool accepted = false;
    for (int unit = 2; unit <= 5 && !accepted; ++unit) {
      if (!usable_unit(seq, pos, unit)) continue;
      Extension m{pos, pos + unit, unit, 0, 0, 0};
      memo.clear();
      if (!extend(seq, m, memo)) continue;
      accepted = true;
      if (m.pos - pos >= kMinLength) hits.push_back({pos + 1, m.pos, unit});
      pos = m.pos;
    }
    if (!accepted) ++pos;
  }
  return hits;
}

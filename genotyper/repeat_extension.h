// The extension of one candidate repeat (a start and a unit length) and its settings.
//
// extend_repeat is the plain recursion. RepeatExtender computes the same answer without
// repeating work:
//  - Memo. Within one extension (fixed start and unit), the continuation of the loop at
//    recursion level d from a state (pos, phase, score) is deterministic, and the best state it
//    reaches is the first state of highest score along it. So that best is a suffix maximum
//    along the path and can be remembered per (state, level): the alternatives tried at each
//    error reach the same states again and again, and the plain recursion revisits them
//    exponentially often (seconds for one 50-base repeat). This holds whenever the max_degrade
//    bound cannot stop an extension, which is so when no score can reach
//    -error_match_points x max_degrade; the scan uses extend_repeat otherwise.
//  - Bound. Every step of an extension, at any level, is one column of an alignment of the read
//    against the unit repeated: a match (+exact), an N (0), a substitution, missing or extra
//    base (+error). So no state reachable from (pos, phase) scores more than its own score plus
//    V(pos, phase), the best gain of any such alignment from there (V >= 0, the empty one;
//    V = 0 at the read's end). A loop whose best score is already at least score + V of its
//    current state can no longer change its best (only a strictly higher score replaces it,
//    and stopping earlier for max_degrade only removes states), so it stops there. V is
//    computed backwards from the read's end, once per extension and only for those that reach
//    a score above match_min_score: behind a long repeat the alternatives otherwise wander
//    through every state that random bases allow.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace genotyper {

// The scan's points, fixed for a whole run and passed to every kernel. The command line sets
// both; a match scores at least 1 and an error at most -1. Scores are computed in 64 bits, so
// that no setting the command line accepts can overflow them.
struct ScanSettings {
  std::int64_t exact_match_points = 1;   // a read base equal to the expected base
  std::int64_t error_match_points = -2;  // a substituted, missing or extra base
};

inline constexpr int min_unit_length = 2;
inline constexpr int max_unit_length = 5;
inline constexpr int min_length = 12;        // shortest repeat, in bases, that is reported
inline constexpr int match_min_score = 8;    // an extension succeeds with a best score above this
inline constexpr int match_fail_score = -1;  // an extension stops at or below this score
inline constexpr int max_recursion = 5;      // deepest nesting of alternatives
inline constexpr int max_degrade = 1000;     // stop once score <= best + error x max_degrade

// One read to scan; views the catalogue entry, which outlives the hits.
struct ScanSeq {
  std::string_view name;
  std::string_view seq;
  std::uint32_t len = 0;
};

// The state of one extension.
struct RepeatMatch {
  int start = 0;  // 0-based first base of the repeat (and of its unit)
  int pos = 0;    // next read base to compare; after extension one past the repeat
  int unit_length = 0;
  int phase = 0;  // index in the unit of the base expected at pos
  std::int64_t score = 0;
  int recursion_depth = 0;  // nesting level of the alternatives being tried
};

// Extends the repeat described by `match` by the plain recursion. On success (best score above
// match_min_score) overwrites `match` with the best state reached and returns 1; otherwise
// returns 0 and leaves `match` unchanged. The scan uses it where the memoised extension does
// not apply; it is also the reference the faster paths are tested against.
int extend_repeat(const ScanSeq& scan, RepeatMatch& match, const ScanSettings& settings);
// extend_repeat given up after `steps` steps (base comparisons, at any level): then -1, and
// `match` unchanged. Most candidate extensions fail within a few steps, where the plain
// recursion costs less than setting up the memoised one.
int extend_repeat_within(const ScanSeq& scan, RepeatMatch& match, const ScanSettings& settings,
                         std::int64_t steps);

class RepeatExtender {
 public:
  // True when the memoised extension gives extend_repeat's answers for reads of `len` bases
  // under `settings`.
  static bool applies(std::size_t len, const ScanSettings& settings);

  // extend_repeat(scan, match, settings) for a top-level state (recursion_depth 0).
  int extend(const ScanSeq& scan, RepeatMatch& match, const ScanSettings& settings);

 private:
  struct State {
    int pos;
    int phase;
    std::int64_t score;
  };
  struct Slot {
    std::int64_t score = 0;
    std::uint32_t place = 0;  // pos, phase and level
    std::uint32_t stamp = 0;
    State best{};
  };
  struct Key {
    std::int64_t score;
    std::uint32_t place;
  };

  State best_from(State from, int level);
  State step(State cur, int level);
  // V(pos, phase) of the bound; computes the table down to `pos` on first use.
  std::int64_t gain_bound(int pos, int phase);
  const State* recall(Key key) const;
  void remember(Key key, State best);
  void grow();
  static Key key_of(State s, int level) {
    return {s.score, static_cast<std::uint32_t>(s.pos) << 6 |
                         static_cast<std::uint32_t>(s.phase) << 3 |
                         static_cast<std::uint32_t>(level)};
  }
  static std::size_t slot_of(Key key, std::size_t mask) {
    std::uint64_t h = (static_cast<std::uint64_t>(key.score) ^
                       static_cast<std::uint64_t>(key.place) << 40 ^ key.place) *
                      0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> 20) & mask;
  }

  const char* seq_ = nullptr;
  int len_ = 0;
  int start_ = 0;
  int unit_ = 0;
  std::int64_t exact_ = 1;
  std::int64_t error_ = -2;
  // Scratch kept from extension to extension: the memo (entries of older extensions are
  // told apart by their stamp), one path per recursion level and the bound's table.
  std::vector<Slot> slots_;
  std::vector<Slot> spare_;
  std::size_t active_ = 0;  // slots in use by this extension, a power of two
  std::size_t used_ = 0;
  std::uint32_t steps_ = 0;  // steps of this extension so far
  std::uint32_t stamp_ = 0;
  std::array<std::vector<State>, max_recursion + 1> paths_;
  std::vector<std::int64_t> gain_;  // V(p, phase) at gain_[p * unit + phase], p >= gain_from_
  int gain_from_ = 0;
};

}  // namespace genotyper

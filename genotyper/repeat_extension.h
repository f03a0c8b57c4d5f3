// The extension of testForNRepeat computed without repeating work.
//
// Within one extension (fixed start and unit), the continuation of the loop at recursion level
// d from a state (pos, phase, score) is deterministic, and the best state it reaches is the
// first state of highest score along it. So that best is a suffix maximum along the path and
// can be remembered per (state, level): the alternatives tried at each error reach the same
// states again and again, and the plain recursion revisits them exponentially often (seconds
// for one 50-base repeat). The answer is the same as testForNRepeat's whenever the max_degrade
// bound cannot stop an extension, which holds when no score can reach
// -error_match_points x max_degrade; findRepeats uses testForNRepeat itself otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "repeat_finder.h"

namespace genotyper {

class RepeatExtender {
 public:
  // True when the memoised extension gives testForNRepeat's answers for reads of `len` bases
  // under the current settings.
  static bool applies(std::size_t len);

  // testForNRepeat(scan, match) for a top-level state (recursion_depth 0).
  int extend(const Scan_Seq& scan, Repeat_Match& match);

 private:
  struct State {
    int pos;
    int phase;
    int score;
  };
  struct Slot {
    std::uint64_t key = 0;
    std::uint32_t stamp = 0;
    State best{};
  };

  State best_from(State from, int level);
  State step(State cur, int level);
  const State* recall(std::uint64_t key) const;
  void remember(std::uint64_t key, State best);
  void grow();
  static std::uint64_t key_of(State s, int level) {
    return (static_cast<std::uint64_t>(s.pos) << 32) | (static_cast<std::uint64_t>(s.score) << 6) |
           (static_cast<std::uint64_t>(s.phase) << 3) | static_cast<std::uint64_t>(level);
  }

  const char* seq_ = nullptr;
  int len_ = 0;
  int start_ = 0;
  int unit_ = 0;
  // Scratch kept from extension to extension: the memo (entries of older extensions are
  // told apart by their stamp) and one path per recursion level.
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  std::uint32_t stamp_ = 0;
  std::array<std::vector<State>, max_recursion + 1> paths_;
};

}  // namespace genotyper

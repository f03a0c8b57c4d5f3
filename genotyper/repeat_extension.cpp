#include "repeat_extension.h"

#include <bit>

namespace genotyper {

namespace {

constexpr std::size_t initial_slots = 1 << 12;
// Scores are packed into 26 bits of the memo key.
constexpr std::int64_t max_packed_score = (std::int64_t{1} << 25) - 1;

inline int advanced(int phase, int unit_length) {
  return phase + 1 == unit_length ? 0 : phase + 1;
}

}  // namespace

bool RepeatExtender::applies(std::size_t len) {
  // Scores start at 0 and rise only by exact_match_points per read base passed, so none
  // exceeds len x exact_match_points; below -error_match_points x max_degrade the max_degrade
  // condition never ends an extension that the fail score has not ended.
  const std::int64_t top = static_cast<std::int64_t>(len) * exact_match_points;
  const std::int64_t degrade = -static_cast<std::int64_t>(error_match_points) * max_degrade;
  return len < (std::size_t{1} << 30) && top < degrade && top <= max_packed_score;
}

int RepeatExtender::extend(const Scan_Seq& scan, Repeat_Match& match) {
  seq_ = scan.seq.data();
  len_ = static_cast<int>(scan.len);
  start_ = match.start;
  unit_ = match.unit_length;
  if (++stamp_ == 0) {  // stamps wrapped: forget everything explicitly
    for (Slot& slot : slots_) slot.stamp = 0;
    stamp_ = 1;
  }
  used_ = 0;
  if (slots_.empty()) slots_.resize(initial_slots);

  State best = best_from(State{match.pos, match.phase, match.score}, 0);
  if (best.score <= match_min_score) return 0;
  match.pos = best.pos;
  match.phase = best.phase;
  match.score = best.score;
  return 1;
}

RepeatExtender::State RepeatExtender::best_from(State from, int level) {
  std::vector<State>& path = paths_[static_cast<std::size_t>(level)];
  path.clear();
  State cur = from;
  State tail{};
  while (true) {
    // Level 0 is walked once per extension; only deeper levels meet states again.
    if (level > 0) {
      if (const State* known = recall(key_of(cur, level))) {
        tail = *known;
        break;
      }
    }
    if (!(cur.pos < len_ && cur.score > match_fail_score)) {
      tail = cur;
      break;
    }
    path.push_back(cur);
    cur = step(cur, level);
  }
  // The first state of highest score wins, so a state keeps its place on equal scores.
  for (std::size_t i = path.size(); i-- > 0;) {
    if (path[i].score >= tail.score) tail = path[i];
    if (level > 0) remember(key_of(path[i], level), tail);
  }
  return tail;
}

RepeatExtender::State RepeatExtender::step(State cur, int level) {
  const char base = seq_[cur.pos];
  if (base == seq_[start_ + cur.phase]) {
    cur.score += exact_match_points;
    ++cur.pos;
    cur.phase = advanced(cur.phase, unit_);
    return cur;
  }
  if (base == 'N') {
    ++cur.pos;
    cur.phase = advanced(cur.phase, unit_);
    return cur;
  }
  cur.score += error_match_points;
  const int next_phase = advanced(cur.phase, unit_);
  if (cur.score > match_fail_score && level < max_recursion) {
    const State alternatives[3] = {
        {cur.pos + 1, next_phase, cur.score},  // substitution
        {cur.pos, next_phase, cur.score},      // missing base in the read
        {cur.pos + 1, cur.phase, cur.score},   // extra base in the read
    };
    State adopted{};
    for (int i = 0; i < 3; ++i) {
      State outcome = best_from(alternatives[i], level + 1);
      if (outcome.score <= match_min_score) outcome = alternatives[i];
      if (i == 0 || outcome.score > adopted.score) adopted = outcome;
    }
    return adopted;
  }
  ++cur.pos;
  cur.phase = next_phase;
  return cur;
}

const RepeatExtender::State* RepeatExtender::recall(std::uint64_t key) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = (key * 0x9E3779B97F4A7C15ull) >> 20 & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.stamp != stamp_) return nullptr;
    if (slot.key == key) return &slot.best;
  }
}

void RepeatExtender::remember(std::uint64_t key, State best) {
  if (2 * (used_ + 1) > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = (key * 0x9E3779B97F4A7C15ull) >> 20 & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.stamp != stamp_) {
      slot = Slot{key, stamp_, best};
      ++used_;
      return;
    }
    if (slot.key == key) {
      slot.best = best;
      return;
    }
  }
}

void RepeatExtender::grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.assign(std::bit_ceil(old.size() * 2), Slot{});
  const std::uint32_t live = stamp_;
  used_ = 0;
  for (const Slot& slot : old) {
    if (slot.stamp == live) remember(slot.key, slot.best);
  }
}

}  // namespace genotyper

#include "genotyper/repeat_extension.h"

#include <algorithm>
#include <bit>

namespace genotyper {

namespace {

// Each extension starts with a small memo that stays in the first-level cache; most meet only a
// handful of states.
constexpr std::size_t initial_slots = 1 << 8;
// Most extensions end within a few steps, before any state is met twice; the memo is used
// only from this many steps on (entries are exact whenever they are made, so it may start
// late).
constexpr std::uint32_t memo_after_steps = 24;
// Positions are packed into 26 bits of the memo key.
constexpr std::size_t max_memo_length = std::size_t{1} << 26;

inline int advanced(int phase, int unit_length) { return phase + 1 == unit_length ? 0 : phase + 1; }

}  // namespace

namespace {

// The plain recursion. With a budget, it gives up once it has taken that many steps and returns
// -1, leaving `match` unchanged.
int plain_extension(const ScanSeq& scan, RepeatMatch& match, const ScanSettings& settings,
                    std::int64_t* budget) {
  const char* seq = scan.seq.data();
  const int len = static_cast<int>(scan.len);
  const std::int64_t exact = settings.exact_match_points;
  const std::int64_t error = settings.error_match_points;
  RepeatMatch best = match;
  RepeatMatch cur = match;
  const int level = match.recursion_depth;
  while (cur.pos < len && cur.score > match_fail_score &&
         cur.score > best.score + error * max_degrade) {
    if (budget != nullptr && --*budget < 0) return -1;
    const char base = seq[cur.pos];
    // The read's own first unit is the template of the expected bases.
    if (base == seq[cur.start + cur.phase]) {
      cur.score += exact;
      ++cur.pos;
      cur.phase = advanced(cur.phase, cur.unit_length);
    } else if (base == 'N') {
      ++cur.pos;
      cur.phase = advanced(cur.phase, cur.unit_length);
    } else {
      cur.score += error;
      const int next_phase = advanced(cur.phase, cur.unit_length);
      if (cur.score > match_fail_score && cur.recursion_depth < max_recursion) {
        // Substitution, missing base in the read, extra base in the read; the highest score
        // wins, the earlier alternative on equal scores.
        const RepeatMatch alternatives[3] = {
            {cur.start, cur.pos + 1, cur.unit_length, next_phase, cur.score, level + 1},
            {cur.start, cur.pos, cur.unit_length, next_phase, cur.score, level + 1},
            {cur.start, cur.pos + 1, cur.unit_length, cur.phase, cur.score, level + 1},
        };
        RepeatMatch adopted{};
        for (int i = 0; i < 3; ++i) {
          RepeatMatch outcome = alternatives[i];
          // unchanged when the extension fails
          if (plain_extension(scan, outcome, settings, budget) < 0) return -1;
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

}  // namespace

int extend_repeat(const ScanSeq& scan, RepeatMatch& match, const ScanSettings& settings) {
  return plain_extension(scan, match, settings, nullptr);
}

int extend_repeat_within(const ScanSeq& scan, RepeatMatch& match, const ScanSettings& settings,
                         std::int64_t steps) {
  return plain_extension(scan, match, settings, &steps);
}

bool RepeatExtender::applies(std::size_t len, const ScanSettings& settings) {
  // Scores start at 0 and rise only by exact_match_points per read base passed, so none
  // exceeds len x exact_match_points; below -error_match_points x max_degrade the max_degrade
  // condition never ends an extension that the fail score has not ended.
  if (len >= max_memo_length) return false;
  const std::int64_t top = static_cast<std::int64_t>(len) * settings.exact_match_points;
  const std::int64_t degrade = -settings.error_match_points * max_degrade;
  return top < degrade;
}

int RepeatExtender::extend(const ScanSeq& scan, RepeatMatch& match, const ScanSettings& settings) {
  seq_ = scan.seq.data();
  len_ = static_cast<int>(scan.len);
  start_ = match.start;
  unit_ = match.unit_length;
  exact_ = settings.exact_match_points;
  error_ = settings.error_match_points;
  if (++stamp_ == 0) {  // stamps wrapped: forget everything explicitly
    for (Slot& slot : slots_) slot.stamp = 0;
    stamp_ = 1;
  }
  used_ = 0;
  active_ = initial_slots;
  if (slots_.size() < active_) slots_.resize(active_);
  gain_from_ = len_ + 1;  // the bound's table is empty until first asked
  steps_ = 0;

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
  // After a stop by the bound, `limit` bounds every later state and the suffix maxima are
  // known only from the first state (walking back) that reaches it.
  bool known = true;
  std::int64_t limit = 0;
  std::int64_t prefix = cur.score;  // highest score of the path so far
  while (true) {
    // Level 0 is walked once per extension; only deeper levels meet states again.
    if (level > 0 && steps_ >= memo_after_steps) {
      if (const State* remembered = recall(key_of(cur, level))) {
        tail = *remembered;
        break;
      }
    }
    if (!(cur.pos < len_ && cur.score > match_fail_score)) {
      tail = cur;
      break;
    }
    path.push_back(cur);
    prefix = std::max(prefix, cur.score);
    const char base = seq_[cur.pos];
    if (prefix > match_min_score && base != seq_[start_ + cur.phase] && base != 'N') {
      const std::int64_t reachable = cur.score + gain_bound(cur.pos, cur.phase);
      if (reachable <= prefix) {
        known = false;
        limit = reachable;
        break;
      }
    }
    ++steps_;
    cur = step(cur, level);
  }
  // The first state of highest score wins, so a state keeps its place on equal scores.
  for (std::size_t i = path.size(); i-- > 0;) {
    if (known) {
      if (path[i].score >= tail.score) tail = path[i];
    } else if (path[i].score >= limit) {
      tail = path[i];
      known = true;
    }
    if (known && level > 0 && steps_ >= memo_after_steps) remember(key_of(path[i], level), tail);
  }
  return tail;
}

RepeatExtender::State RepeatExtender::step(State cur, int level) {
  const char base = seq_[cur.pos];
  if (base == seq_[start_ + cur.phase]) {
    cur.score += exact_;
    ++cur.pos;
    cur.phase = advanced(cur.phase, unit_);
    return cur;
  }
  if (base == 'N') {
    ++cur.pos;
    cur.phase = advanced(cur.phase, unit_);
    return cur;
  }
  cur.score += error_;
  const int next_phase = advanced(cur.phase, unit_);
  if (cur.score > match_fail_score && level < max_recursion) {
    const State alternatives[3] = {
        {cur.pos + 1, next_phase, cur.score},  // substitution
        {cur.pos, next_phase, cur.score},      // missing base in the read
        {cur.pos + 1, cur.phase, cur.score},   // extra base in the read
    };
    State adopted{};
    for (int i = 0; i < 3; ++i) {
      const State& start = alternatives[i];
      State outcome = start;
      // Where the bound's table reaches, an alternative that cannot beat the one adopted so
      // far (it would need a strictly higher score), or whose extension cannot succeed, is
      // settled without being walked.
      const bool bounded = gain_from_ <= start.pos;
      const std::int64_t top =
          bounded ? start.score + gain_[static_cast<std::size_t>(start.pos) * unit_ + start.phase]
                  : 0;
      if (bounded && i > 0 && top <= adopted.score) continue;
      if (!bounded || top > match_min_score) {
        outcome = best_from(start, level + 1);
        if (outcome.score <= match_min_score) outcome = start;
      }
      if (i == 0 || outcome.score > adopted.score) adopted = outcome;
    }
    return adopted;
  }
  ++cur.pos;
  cur.phase = next_phase;
  return cur;
}

std::int64_t RepeatExtender::gain_bound(int pos, int phase) {
  const int u = unit_;
  if (gain_from_ > len_) {
    gain_.resize(static_cast<std::size_t>(len_ + 1) * static_cast<std::size_t>(u));
    std::fill_n(gain_.begin() + static_cast<std::ptrdiff_t>(len_) * u, u, 0);
    gain_from_ = len_;
  }
  const char* unit = seq_ + start_;
  for (int p = gain_from_ - 1; p >= pos; --p) {
    const std::int64_t* next = gain_.data() + static_cast<std::ptrdiff_t>(p + 1) * u;
    std::int64_t* here = gain_.data() + static_cast<std::ptrdiff_t>(p) * u;
    const char base = seq_[p];
    for (int f = 0; f < u; ++f) {
      const int nf = advanced(f, u);
      if (base == unit[f]) {
        here[f] = exact_ + next[nf];
      } else if (base == 'N') {
        here[f] = next[nf];
      } else {  // substitution or extra base
        here[f] = std::max<std::int64_t>(0, error_ + std::max(next[nf], next[f]));
      }
    }
    // A missing base stays at p and moves on one unit base; chains of them go round the unit
    // at most once, since going all the way round only adds errors.
    for (int round = 1; round < u; ++round) {
      for (int f = 0; f < u; ++f) {
        if (base != unit[f] && base != 'N')
          here[f] = std::max(here[f], error_ + here[advanced(f, u)]);
      }
    }
  }
  gain_from_ = std::min(gain_from_, pos);
  return gain_[static_cast<std::size_t>(pos) * static_cast<std::size_t>(u) +
               static_cast<std::size_t>(phase)];
}

const RepeatExtender::State* RepeatExtender::recall(Key key) const {
  const std::size_t mask = active_ - 1;
  for (std::size_t i = slot_of(key, mask);; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.stamp != stamp_) return nullptr;
    if (slot.score == key.score && slot.place == key.place) return &slot.best;
  }
}

void RepeatExtender::remember(Key key, State best) {
  if (2 * (used_ + 1) > active_) grow();
  const std::size_t mask = active_ - 1;
  for (std::size_t i = slot_of(key, mask);; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.stamp != stamp_) {
      slot = Slot{key.score, key.place, stamp_, best};
      ++used_;
      return;
    }
    if (slot.score == key.score && slot.place == key.place) {
      slot.best = best;
      return;
    }
  }
}

// Doubles the memo in use; the slots behind it hold only entries of earlier extensions, and
// the vector keeps its size from extension to extension.
void RepeatExtender::grow() {
  spare_.clear();
  for (std::size_t i = 0; i < active_; ++i) {
    if (slots_[i].stamp == stamp_) spare_.push_back(slots_[i]);
    slots_[i].stamp = 0;
  }
  // An extension that outgrows the small memo is a long one: go straight to the largest size
  // an earlier extension needed.
  active_ = std::max(active_ * 2, slots_.size());
  if (slots_.size() < active_) slots_.resize(active_);
  used_ = 0;
  for (const Slot& slot : spare_) remember(Key{slot.score, slot.place}, slot.best);
}

}  // namespace genotyper

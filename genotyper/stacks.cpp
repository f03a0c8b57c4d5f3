// Stack construction: numbers the SSR hits so that every hit of a stack carries the motif of
// the stack's seed and flanks found, as they are or reverse complemented, in the seed's flanks.
//
// The numbering is that of a walk down the hit list in which each unassigned usable hit seeds
// a stack and takes every later unassigned hit that matches it. The work is organised around
// three facts that leave every number unchanged:
//  - a hit can only join a seed of its own motif, so each motif is handled on its own;
//  - whether a hit joins a seed depends only on the two flank pairs, so hits with the same
//    motif and flanks (a flank class) share one fate: the first hit of a class either is
//    taken by the earliest earlier seed that matches the class, or becomes a seed and, since a
//    flank is always found in itself, takes every later hit of its class;
//  - the same flank is searched for in the same seed flank over and over (every allele of a
//    locus shares its flanks), so inexact search results are remembered per flank pair.
#include "stacks.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "flanks.h"
#include "toolkit/search.h"
#include "toolkit/sequence.h"

namespace genotyper {

namespace {

constexpr std::uint32_t none = UINT32_MAX;

// The distinct texts of one kind (left flanks, right flanks or motifs), numbered in order of
// first appearance. The texts are views into the hits, which outlive the pool.
class TextPool {
 public:
  std::uint32_t intern(std::string_view text) {
    auto [it, inserted] = ids_.try_emplace(text, static_cast<std::uint32_t>(texts_.size()));
    if (inserted) texts_.push_back(text);
    return it->second;
  }
  std::size_t size() const { return texts_.size(); }
  std::string_view text(std::uint32_t id) const { return texts_[id]; }

 private:
  std::unordered_map<std::string_view, std::uint32_t> ids_;
  std::vector<std::string_view> texts_;
};

// Base counts of a flank. The identical columns of an alignment of two flanks form a common
// subsequence, so they number at most the sum over bases of the smaller count: a lossless
// bound in front of the search. Bases other than A, C, G and T are counted together, which
// only loosens it; a "-" in a flank would match alignment gaps, so its flank is never bounded.
struct Composition {
  std::uint16_t count[5] = {0, 0, 0, 0, 0};
  bool has_dash = false;

  explicit Composition(std::string_view flank) {
    for (char c : flank) {
      switch (c) {
        case 'A': ++count[0]; break;
        case 'C': ++count[1]; break;
        case 'G': ++count[2]; break;
        case 'T': ++count[3]; break;
        default: ++count[4]; has_dash = has_dash || c == '-';
      }
    }
  }
  int common(const Composition& other) const {
    int sum = 0;
    for (int b = 0; b < 5; ++b) sum += std::min(count[b], other.count[b]);
    return sum;
  }
};

// A pool of flanks together with the reverse complement of each, computed once, and the number
// of flank classes that use each flank.
class FlankPool {
 public:
  std::uint32_t intern(std::string_view flank) { return pool_.intern(flank); }
  void count_use(std::uint32_t id) {
    if (uses_.size() <= id) uses_.resize(id + 1, 0);
    if (uses_[id] < 2) ++uses_[id];
  }
  bool shared(std::uint32_t id) const { return uses_[id] > 1; }
  std::string_view text(std::uint32_t id) const { return pool_.text(id); }
  std::string_view reverse(std::uint32_t id) const {
    return std::string_view(reversed_).substr(offsets_[id], pool_.text(id).size());
  }
  const Composition& composition(std::uint32_t id, bool reversed) const {
    return compositions_[2 * id + (reversed ? 1 : 0)];
  }
  void complete() {
    std::string scratch;
    uses_.resize(pool_.size(), 0);
    offsets_.reserve(pool_.size());
    compositions_.reserve(2 * pool_.size());
    for (std::uint32_t id = 0; id < pool_.size(); ++id) {
      toolkit::reverse_seq_into(pool_.text(id), scratch);
      offsets_.push_back(reversed_.size());
      reversed_ += scratch;
      compositions_.emplace_back(pool_.text(id));
      compositions_.emplace_back(scratch);
    }
  }

 private:
  TextPool pool_;
  std::vector<std::uint8_t> uses_;
  std::string reversed_;
  std::vector<std::size_t> offsets_;
  std::vector<Composition> compositions_;
};

struct FlankClass {
  std::uint32_t motif;
  std::uint32_t left;
  std::uint32_t right;
};

struct ClassKey {
  std::uint32_t motif;
  std::uint32_t left;
  std::uint32_t right;
  bool operator==(const ClassKey&) const = default;
};

struct ClassKeyHash {
  std::size_t operator()(const ClassKey& key) const {
    std::uint64_t h = (static_cast<std::uint64_t>(key.left) << 32 | key.right) *
                      0x9E3779B97F4A7C15ULL;
    h ^= (h >> 29) + key.motif * 0xBF58476D1CE4E5B9ULL;
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
};

// Answers "is this flank found in that seed flank" and remembers the answers that needed more
// than an exact substring test, for the flanks that more than one class carries (a flank of a
// single class meets each seed once). The memory is bounded: it is emptied when it grows too
// large, which costs only repeated searches.
class FlankMatcher {
 public:
  FlankMatcher(const FlankPool& left, const FlankPool& right, int max_gap, float min_similarity)
      : pools_{&left, &right}, max_gap_(max_gap), min_similarity_(min_similarity) {}

  // Whether the candidate class joins the seed class: both flanks found in the seed's flanks
  // of the same side, either as they are or both reverse complemented.
  bool joins(const FlankClass& seed, const FlankClass& candidate) {
    return pair_found(false, seed, candidate) || pair_found(true, seed, candidate);
  }

 private:
  static constexpr std::size_t memo_limit = std::size_t{1} << 22;

  enum class Quick { found, impossible, search };

  // Both flanks found in the seed's; the cheap tests of both sides come before any search.
  bool pair_found(bool reversed, const FlankClass& seed, const FlankClass& candidate) {
    Quick left = quick(0, reversed, seed.left, candidate.left);
    if (left == Quick::impossible) return false;
    Quick right = quick(1, reversed, seed.right, candidate.right);
    if (right == Quick::impossible) return false;
    return (left == Quick::found || search(0, reversed, seed.left, candidate.left)) &&
           (right == Quick::found || search(1, reversed, seed.right, candidate.right));
  }

  // Settles a search without alignment where an exact occurrence or the base-count bound can.
  Quick quick(int side, bool reversed, std::uint32_t target_id, std::uint32_t query_id) {
    if (!reversed && target_id == query_id) return Quick::found;
    const FlankPool& pool = *pools_[side];
    std::string_view target = pool.text(target_id);
    std::string_view query = reversed ? pool.reverse(query_id) : pool.text(query_id);
    // A verbatim occurrence passes the bound too, so the bound may go first. When no count of
    // identities reaches the threshold (it is not a number), only a verbatim occurrence passes.
    const int need = least_identities(query.size());
    if (need < 0)
      return target.find(query) != std::string_view::npos ? Quick::found : Quick::impossible;
    const Composition& q = pool.composition(query_id, reversed);
    const Composition& t = pool.composition(target_id, false);
    if (!q.has_dash && !t.has_dash && q.common(t) < need) return Quick::impossible;
    if (target.find(query) != std::string_view::npos) return Quick::found;
    return Quick::search;
  }

  bool search(int side, bool reversed, std::uint32_t target_id, std::uint32_t query_id) {
    const FlankPool& pool = *pools_[side];
    std::string_view target = pool.text(target_id);
    std::string_view query = reversed ? pool.reverse(query_id) : pool.text(query_id);
    if (!pool.shared(query_id))
      return toolkit::SearchSubSeq(target, query, max_gap_, min_similarity_) <
             static_cast<int>(target.size());
    auto& memo = memo_[side * 2 + (reversed ? 1 : 0)];
    if (memo.size() >= memo_limit) memo.clear();
    auto [it, inserted] =
        memo.try_emplace(static_cast<std::uint64_t>(target_id) << 32 | query_id, false);
    if (inserted)
      it->second = toolkit::SearchSubSeq(target, query, max_gap_, min_similarity_) <
                   static_cast<int>(target.size());
    return it->second;
  }

  int least_identities(std::size_t query_length) {
    if (query_length >= least_.size()) {
      std::size_t known = least_.size();
      least_.resize(query_length + 1);
      for (std::size_t n = known; n <= query_length; ++n)
        least_[n] = toolkit::least_identities(static_cast<int>(n), min_similarity_);
    }
    return least_[query_length];
  }

  const FlankPool* pools_[2];
  std::vector<int> least_;
  int max_gap_;
  float min_similarity_;
  std::unordered_map<std::uint64_t, bool> memo_[4];
};

}  // namespace

std::int64_t construct_stacks(HitList& hits, int max_gap, float min_similarity, int threads) {
  // Set aside the hits that can never seed or join, and sort the rest into flank classes,
  // numbered in order of their first hit.
  TextPool motifs;
  FlankPool left_flanks;
  FlankPool right_flanks;
  std::unordered_map<ClassKey, std::uint32_t, ClassKeyHash> class_ids;
  std::vector<FlankClass> classes;
  std::vector<std::uint32_t> class_of_hit(hits.size(), none);
  for (std::size_t i = 0; i < hits.size(); ++i) {
    Read& hit = hits[i];
    if (hit.assigned == 1) continue;  // settled before this walk
    hit.assigned = 1;
    if (!is_usable(hit)) {
      hit.stack_id = -1;
      continue;
    }
    FlankPair flanks = cut_flanks(hit);
    ClassKey key{motifs.intern(hit.motif), left_flanks.intern(flanks.left),
                 right_flanks.intern(flanks.right)};
    auto [it, inserted] = class_ids.try_emplace(key, static_cast<std::uint32_t>(classes.size()));
    if (inserted) {
      classes.push_back({key.motif, key.left, key.right});
      left_flanks.count_use(key.left);
      right_flanks.count_use(key.right);
    }
    class_of_hit[i] = it->second;
  }
  class_ids = {};
  left_flanks.complete();
  right_flanks.complete();

  // Per motif, each class in order goes to the earliest seed class that it matches, or
  // becomes a seed class itself. Classes are settled in batches: first every class of the
  // batch is compared, on the worker threads, with the seeds that existed when the batch
  // began; then, in class order, a class that matched none of them is compared with the seeds
  // made earlier in the same batch. The earliest matching seed, and so every number, is the
  // same as in one pass.
  const int workers = std::max(1, threads);
  std::vector<FlankMatcher> matchers;
  matchers.reserve(static_cast<std::size_t>(workers));
  for (int w = 0; w < workers; ++w)
    matchers.emplace_back(left_flanks, right_flanks, max_gap, min_similarity);
  std::vector<std::vector<std::uint32_t>> seeds_of_motif(motifs.size());
  std::vector<std::uint32_t> owner(classes.size(), none);
  std::vector<std::size_t> seeds_before(motifs.size());
  constexpr std::uint32_t batch_size = 128;
  for (std::uint32_t begin = 0; begin < classes.size(); begin += batch_size) {
    const std::uint32_t end =
        std::min<std::uint32_t>(begin + batch_size, static_cast<std::uint32_t>(classes.size()));
    for (std::size_t m = 0; m < motifs.size(); ++m) seeds_before[m] = seeds_of_motif[m].size();
    // Earliest matching seed among those made before the batch.
    auto compare_with_earlier_seeds = [&](FlankMatcher& matcher, std::uint32_t c) {
      const std::vector<std::uint32_t>& seeds = seeds_of_motif[classes[c].motif];
      const std::size_t known = seeds_before[classes[c].motif];
      for (std::size_t k = 0; k < known; ++k) {
        if (matcher.joins(classes[seeds[k]], classes[c])) {
          owner[c] = seeds[k];
          return;
        }
      }
    };
    if (workers == 1 || end - begin < 2) {
      for (std::uint32_t c = begin; c < end; ++c) compare_with_earlier_seeds(matchers[0], c);
    } else {
      std::atomic<std::uint32_t> next{begin};
      auto work = [&](FlankMatcher& matcher) {
        for (std::uint32_t c = next++; c < end; c = next++) compare_with_earlier_seeds(matcher, c);
      };
      std::vector<std::thread> pool;
      for (int w = 1; w < workers; ++w) pool.emplace_back(work, std::ref(matchers[w]));
      work(matchers[0]);
      for (std::thread& t : pool) t.join();
    }
    for (std::uint32_t c = begin; c < end; ++c) {
      if (owner[c] != none) continue;
      std::vector<std::uint32_t>& seeds = seeds_of_motif[classes[c].motif];
      for (std::size_t k = seeds_before[classes[c].motif]; k < seeds.size(); ++k) {
        if (matchers[0].joins(classes[seeds[k]], classes[c])) {
          owner[c] = seeds[k];
          break;
        }
      }
      if (owner[c] == none) {
        owner[c] = c;
        seeds.push_back(c);
      }
    }
  }

  // Seeds are numbered by the position of their first hit, which is the class order.
  std::vector<std::int64_t> number(classes.size(), -1);
  std::int64_t nstacks = 0;
  for (std::uint32_t c = 0; c < classes.size(); ++c)
    if (owner[c] == c) number[c] = nstacks++;
  for (std::size_t i = 0; i < hits.size(); ++i)
    if (class_of_hit[i] != none) hits[i].stack_id = number[owner[class_of_hit[i]]];
  return nstacks;
}

}  // namespace genotyper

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
//    locus shares its flanks), so inexact search results are remembered per flank pair;
//  - lossless bounds (flank_bounds.h) rule out most seeds: a 3-gram index of each motif's seeds
//    (seed_index.h) never offers the seeds whose flanks lack every piece of the candidate's,
//    base counts rule out more, and a bit-parallel edit distance settles the rest of the
//    rejections before any alignment.
#include "genotyper/stacks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "genotyper/flank_bounds.h"
#include "genotyper/flanks.h"
#include "genotyper/seed_index.h"
#include "toolkit/parallel.h"
#include "toolkit/probe_table.h"
#include "toolkit/search.h"
#include "toolkit/sequence.h"

namespace genotyper {

namespace {

constexpr std::uint32_t none = UINT32_MAX;

// Open addressing over (hash, id) slots, for the pools below: `equal(id)` tells whether the
// item with that id is the one looked up.
class IdIndex {
 public:
  // The id of the item, or `fresh` after recording it under that id.
  template <typename Equal>
  std::uint32_t find_or_add(std::size_t hash, std::uint32_t fresh, Equal&& equal) {
    const auto [slot, claimed] = table_.find_or_claim(
        hash, [&](const Slot& s) { return s.hash == hash && equal(s.id); },
        [](const Slot& s) { return s.hash; });
    if (claimed) slot = {hash, fresh};
    return slot.id;
  }

 private:
  static constexpr std::uint32_t none_id = UINT32_MAX;
  struct Slot {
    std::size_t hash = 0;
    std::uint32_t id = none_id;
    bool empty() const { return id == none_id; }
  };
  toolkit::ProbeTable<Slot> table_{64};
};

// The distinct texts of one kind (left flanks, right flanks or motifs), numbered in order of
// first appearance. The texts are views into the hits, which outlive the pool.
class TextPool {
 public:
  std::uint32_t intern(std::string_view text, std::size_t hash) {
    const std::uint32_t id =
        index_.find_or_add(hash, static_cast<std::uint32_t>(texts_.size()),
                           [&](std::uint32_t known) { return texts_[known] == text; });
    if (id == texts_.size()) texts_.push_back(text);
    return id;
  }
  std::size_t size() const { return texts_.size(); }
  std::string_view text(std::uint32_t id) const { return texts_[id]; }

 private:
  IdIndex index_;
  std::vector<std::string_view> texts_;
};

// A pool of flanks together with the reverse complement of each, computed once, the summaries
// of the lossless bounds, and the number of flank classes that use each flank.
class FlankPool {
 public:
  std::uint32_t intern(std::string_view flank, std::size_t hash) {
    return pool_.intern(flank, hash);
  }
  void count_use(std::uint32_t id) {
    if (uses_.size() <= id) uses_.resize(id + 1, 0);
    if (uses_[id] < 2) ++uses_[id];
  }
  bool shared(std::uint32_t id) const { return uses_[id] > 1; }
  std::string_view text(std::uint32_t id) const { return pool_.text(id); }
  std::string_view reverse(std::uint32_t id) const {
    return std::string_view(reversed_).substr(offsets_[id], pool_.text(id).size());
  }
  // The flank as a query, as it is or reverse complemented.
  const QueryBounds& query(std::uint32_t id, bool reversed) const {
    return queries_[2 * id + (reversed ? 1 : 0)];
  }
  // The flank as a target.
  const TargetBounds& target(std::uint32_t id) const { return targets_[id]; }
  // Computes the reverse complements and the bounds' summaries, on `threads` threads where
  // there are at least `threaded` flanks.
  void complete(int max_gap, float min_similarity, int threads, std::size_t threaded) {
    const std::size_t n = pool_.size();
    uses_.resize(n, 0);
    offsets_.resize(n);
    std::size_t total = 0;
    for (std::uint32_t id = 0; id < n; ++id) {
      offsets_[id] = total;
      total += pool_.text(id).size();
    }
    reversed_.assign(total, ' ');
    queries_.resize(2 * n);
    targets_.resize(n);
    std::vector<std::string> scratch(static_cast<std::size_t>(std::max(1, threads)));
    const int workers = n < threaded ? 1 : threads;
    toolkit::parallel_for(
        n, workers, 256, [&](std::size_t from, std::size_t to, std::size_t worker) {
          std::string& reverse = scratch[worker];
          for (std::size_t id = from; id < to; ++id) {
            const std::string_view text = pool_.text(static_cast<std::uint32_t>(id));
            toolkit::reverse_seq_into(text, reverse);
            reversed_.replace(offsets_[id], reverse.size(), reverse);
            queries_[2 * id] = QueryBounds(text, max_gap, min_similarity);
            queries_[2 * id + 1] = QueryBounds(reverse, max_gap, min_similarity);
            targets_[id] = TargetBounds(text);
          }
        });
  }

 private:
  TextPool pool_;
  std::vector<std::uint8_t> uses_;
  std::string reversed_;
  std::vector<std::size_t> offsets_;
  std::vector<QueryBounds> queries_;
  std::vector<TargetBounds> targets_;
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
    std::uint64_t h =
        (static_cast<std::uint64_t>(key.left) << 32 | key.right) * 0x9E3779B97F4A7C15ULL;
    h ^= (h >> 29) + key.motif * 0xBF58476D1CE4E5B9ULL;
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
};

// Answers "is this flank found in that seed flank" and remembers the answers that needed more
// than an exact substring test, for the flanks that more than one class carries (a flank of a
// single class meets each seed once). The memory is bounded: it is emptied when it grows too
// large, which costs only repeated searches. Each worker has a matcher of its own, with its
// search scratch.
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
    // A verbatim occurrence passes the bounds too, so they may go first. When no count of
    // identities reaches the threshold (it is not a number), only a verbatim occurrence passes.
    const QueryBounds& bounds = pool.query(query_id, reversed);
    if (bounds.need < 0)
      return target.find(query) != std::string_view::npos ? Quick::found : Quick::impossible;
    // Without a substring of the target within the search's edit distance, the search rejects
    // the query (a verbatim occurrence is within any distance).
    if (!may_be_found(bounds, pool.target(target_id)) || !bounds.reach.within_reach(target))
      return Quick::impossible;
    if (target.find(query) != std::string_view::npos) return Quick::found;
    return Quick::search;
  }

  bool search(int side, bool reversed, std::uint32_t target_id, std::uint32_t query_id) {
    const FlankPool& pool = *pools_[side];
    std::string_view target = pool.text(target_id);
    std::string_view query = reversed ? pool.reverse(query_id) : pool.text(query_id);
    if (!pool.shared(query_id))
      return toolkit::SearchSubSeq(target, query, max_gap_, min_similarity_, scratch_) <
             static_cast<int>(target.size());
    auto& memo = memo_[side * 2 + (reversed ? 1 : 0)];
    if (memo.size() >= memo_limit) memo.clear();
    auto [it, inserted] =
        memo.try_emplace(static_cast<std::uint64_t>(target_id) << 32 | query_id, false);
    if (inserted)
      it->second = toolkit::SearchSubSeq(target, query, max_gap_, min_similarity_, scratch_) <
                   static_cast<int>(target.size());
    return it->second;
  }

  const FlankPool* pools_[2];
  int max_gap_;
  float min_similarity_;
  std::unordered_map<std::uint64_t, bool> memo_[4];
  toolkit::SearchScratch scratch_;  // the worker's search memory
};

}  // namespace

std::int64_t construct_stacks(HitList& hits, int max_gap, float min_similarity, int threads,
                              const StackThreading& threading) {
  // Set aside the hits that can never seed or join, and sort the rest into flank classes,
  // numbered in order of their first hit. The flanks are cut and hashed on the threads.
  struct Cut {
    FlankPair flanks;
    std::size_t hashes[3];  // motif, left flank, right flank
    bool usable;
  };
  std::vector<Cut> cuts(hits.size());
  const int cut_workers = hits.size() < threading.flanks ? 1 : std::max(1, threads);
  toolkit::parallel_for(hits.size(), cut_workers, 4096,
                        [&](std::size_t from, std::size_t to, std::size_t) {
                          const std::hash<std::string_view> hash;
                          for (std::size_t i = from; i < to; ++i) {
                            const SsrHit& hit = hits[i];
                            Cut& cut = cuts[i];
                            cut.usable = hit.assigned != 1 && is_usable(hit);
                            if (!cut.usable) continue;
                            cut.flanks = cut_flanks(hit);
                            cut.hashes[0] = hash(hit.motif);
                            cut.hashes[1] = hash(cut.flanks.left);
                            cut.hashes[2] = hash(cut.flanks.right);
                          }
                        });
  TextPool motifs;
  FlankPool left_flanks;
  FlankPool right_flanks;
  IdIndex class_ids;
  std::vector<FlankClass> classes;
  std::vector<std::uint32_t> class_of_hit(hits.size(), none);
  for (std::size_t i = 0; i < hits.size(); ++i) {
    SsrHit& hit = hits[i];
    if (hit.assigned == 1) continue;  // settled before this walk
    hit.assigned = 1;
    const Cut& cut = cuts[i];
    if (!cut.usable) {
      hit.stack_id = -1;
      continue;
    }
    const FlankClass key{motifs.intern(hit.motif, cut.hashes[0]),
                         left_flanks.intern(cut.flanks.left, cut.hashes[1]),
                         right_flanks.intern(cut.flanks.right, cut.hashes[2])};
    const std::uint32_t fresh = static_cast<std::uint32_t>(classes.size());
    const std::uint32_t id = class_ids.find_or_add(
        ClassKeyHash()(ClassKey{key.motif, key.left, key.right}), fresh, [&](std::uint32_t known) {
          const FlankClass& c = classes[known];
          return c.motif == key.motif && c.left == key.left && c.right == key.right;
        });
    if (id == fresh) {
      classes.push_back(key);
      left_flanks.count_use(key.left);
      right_flanks.count_use(key.right);
    }
    class_of_hit[i] = id;
  }
  cuts = {};
  class_ids = {};
  left_flanks.complete(max_gap, min_similarity, threads, threading.flanks);
  right_flanks.complete(max_gap, min_similarity, threads, threading.flanks);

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
  std::vector<SeedIndex> seeds_of_motif(motifs.size());
  std::vector<std::uint32_t> owner(classes.size(), none);
  std::vector<std::size_t> seeds_before(motifs.size());
  // The earliest seed among the motif's seeds [from, to) that class c joins.
  auto earliest_seed = [&](FlankMatcher& matcher, std::uint32_t c, std::size_t from,
                           std::size_t to) {
    if (from >= to) return none;
    const FlankClass& cls = classes[c];
    const CandidateBounds candidate{
        {left_flanks.query(cls.left, false), left_flanks.query(cls.left, true)},
        {right_flanks.query(cls.right, false), right_flanks.query(cls.right, true)}};
    return seeds_of_motif[cls.motif].first(candidate, from, to, [&](const SeedCard& seed) {
      return matcher.joins(classes[seed.seed], cls);
    });
  };
  // Batches grow with the classes settled, so that the first seeds are made early and the
  // threads meet at few barriers later on.
  for (std::uint32_t begin = 0, end = 0; begin < classes.size(); begin = end) {
    const std::uint32_t batch = std::clamp<std::uint32_t>(begin / 8, 128, 8192);
    end = static_cast<std::uint32_t>(
        std::min<std::size_t>(std::size_t{begin} + batch, classes.size()));
    for (std::size_t m = 0; m < motifs.size(); ++m) seeds_before[m] = seeds_of_motif[m].size();
    // Earliest matching seed among those made before the batch; threads only where the
    // seeds to pass over are worth starting them for.
    std::size_t seeds_to_pass = 0;
    for (std::uint32_t c = begin; c < end; ++c) seeds_to_pass += seeds_before[classes[c].motif];
    const bool threaded =
        end - begin >= threading.classes || seeds_to_pass >= threading.seed_visits;
    const int batch_workers = threaded ? workers : 1;
    toolkit::parallel_for(
        end - begin, batch_workers, 16, [&](std::size_t from, std::size_t to, std::size_t worker) {
          for (std::size_t i = from; i < to; ++i) {
            const auto c = static_cast<std::uint32_t>(begin + i);
            owner[c] = earliest_seed(matchers[worker], c, 0, seeds_before[classes[c].motif]);
          }
        });
    for (std::uint32_t c = begin; c < end; ++c) {
      if (owner[c] != none) continue;
      const FlankClass& cls = classes[c];
      SeedIndex& seeds = seeds_of_motif[cls.motif];
      owner[c] = earliest_seed(matchers[0], c, seeds_before[cls.motif], seeds.size());
      if (owner[c] == none) {
        owner[c] = c;
        seeds.add({left_flanks.target(cls.left), right_flanks.target(cls.right), c});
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

#include "demultiplexer/sample_assignment.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "demultiplexer/index_distance.h"
#include "demultiplexer/query_search.h"
#include "demultiplexer/table_checks.h"
#include "toolkit/edit_distance.h"

namespace demultiplexer {

namespace {

// The M13 universal tails that stand between each index and its locus primer.
constexpr std::string_view m13_forward_tail = "TGTAAAACGACGGCCAGT";
constexpr std::string_view m13_reverse_tail = "CAGGAAACAGCTATGACC";
constexpr int tail_max_gap = 2;
constexpr float tail_min_similarity = 0.85F;
// At least this many bases must stand in front of a tail for an index to be sought there.
constexpr int least_index_room = 7;
// With --index-errors, a tail the alignment search misses is still taken within this many
// edits.
constexpr int tail_max_edits = 2;

struct IndexSearch {
  const Index* index;
  QuerySearch seq;
  IndexPattern pattern;
};

// Whether an index of another name earlier in `list` has the sequence of `index`. The first
// name always wins such a sequence by the first-passing rule; the nearest rule leaves the later
// names out too, so that the first keeps its reads instead of tying.
bool repeats_earlier_sequence(const IndexList& list, const Index& index) {
  for (const Index& earlier : list) {
    if (&earlier == &index) return false;
    if (earlier.index_seq == index.index_seq && earlier.index_name != index.index_name) return true;
  }
  return false;
}

}  // namespace

// One side of the pair: its tail and the indexes that go with it, in file order.
struct SampleAssigner::Side {
  QuerySearch tail;
  IndexPattern tail_pattern;
  std::vector<IndexSearch> indexes;
  int index_errors;

  Side(std::string_view tail_seq, const IndexList& list, const IndexSearchSettings& settings)
      : tail(tail_seq, tail_max_gap, tail_min_similarity),
        tail_pattern(tail_seq),
        index_errors(settings.index_errors) {
    indexes.reserve(list.size());
    for (const Index& index : list)
      if (index_errors == IndexSearchSettings::first_passing ||
          !repeats_earlier_sequence(list, index))
        indexes.push_back({&index,
                           QuerySearch(index.index_seq, settings.max_gap, settings.min_similarity),
                           IndexPattern(index.index_seq)});
  }

  // The index found just in front of the tail in `prefix`, or null.
  const Index* find(std::string_view prefix, QueryScratch& scratch) const {
    const int length = static_cast<int>(prefix.size());
    if (length <= least_index_room) return nullptr;  // no tail position could leave room
    if (index_errors == IndexSearchSettings::first_passing) {
      const int m = tail.find(prefix, scratch);
      if (m < least_index_room || m >= length) return nullptr;
      return first_passing(prefix, m, scratch);
    }
    const int m = nearest_tail(prefix, scratch);
    if (m < least_index_room || m >= length) return nullptr;
    return nearest(prefix, m);
  }

  // Where the tail starts in `prefix`, or its length when there is none. The alignment search
  // gives up on a tail whose first base is wrong (it aligns that base further out, past its
  // gap limit); such a tail is still found by edit distance, starting a tail's length before
  // the end of the closest stretch.
  int nearest_tail(std::string_view prefix, QueryScratch& scratch) const {
    const int length = static_cast<int>(prefix.size());
    const int m = tail.find(prefix, scratch);
    if (m < length) return m;
    const IndexPattern::Match match = tail_pattern.best_match(prefix);
    if (match.distance > tail_max_edits) return length;
    return static_cast<int>(match.end) - static_cast<int>(tail_pattern.seq().size());
  }

  // The n + 1 bases in front of the tail at m, or all of them when fewer stand there.
  static std::string_view window(std::string_view prefix, int m, std::size_t n) {
    const int start = std::max(m - static_cast<int>(n) - 1, 0);
    return prefix.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(m - start));
  }

  const Index* first_passing(std::string_view prefix, int m, QueryScratch& scratch) const {
    for (const IndexSearch& candidate : indexes) {
      const std::string_view w = window(prefix, m, candidate.index->index_seq.size());
      if (candidate.seq.find(w, scratch) < static_cast<int>(w.size())) return candidate.index;
    }
    return nullptr;
  }

  // The index nearest its window, if within index_errors and not tied with an index of another
  // name (entries of one name lead to the same assignment).
  const Index* nearest(std::string_view prefix, int m) const {
    const Index* best = nullptr;
    int best_distance = index_errors + 1;
    bool tied = false;
    for (const IndexSearch& candidate : indexes) {
      const int d =
          candidate.pattern.distance(window(prefix, m, candidate.index->index_seq.size()));
      if (d < best_distance) {
        best = candidate.index;
        best_distance = d;
        tied = false;
      } else if (d == best_distance && best && candidate.index->index_name != best->index_name) {
        tied = true;
      }
    }
    return tied ? nullptr : best;
  }
};

SampleAssigner::SampleAssigner(const IndexList& forward_indexes, const IndexList& reverse_indexes,
                               const SampleList& samples, const IndexSearchSettings& settings)
    : forward_(std::make_unique<const Side>(m13_forward_tail, forward_indexes, settings)),
      reverse_(std::make_unique<const Side>(m13_reverse_tail, reverse_indexes, settings)),
      samples_(samples) {}

SampleAssigner::~SampleAssigner() = default;

void SampleAssigner::assign(std::span<ReadPair> slice, QueryScratch& scratch) const {
  for (ReadPair& pair : slice) {
    pair.forward_index = nullptr;
    pair.reverse_index = nullptr;
    pair.sample = nullptr;
    if (pair.orientation != Orientation::None) {
      const bool fr = pair.orientation == Orientation::FR;
      // R1's prefix holds the forward index in an FR pair and the reverse index in an RF pair.
      const Index* r1_index = (fr ? *forward_ : *reverse_).find(pair.r1.prefix_text(), scratch);
      const Index* r2_index = (fr ? *reverse_ : *forward_).find(pair.r2.prefix_text(), scratch);
      pair.forward_index = fr ? r1_index : r2_index;
      pair.reverse_index = fr ? r2_index : r1_index;
      // Every sample names both of its indexes, so a pair missing one matches none.
      if (pair.forward_index && pair.reverse_index)
        pair.sample = find_sample_by_index(samples_, pair.forward_index->index_name,
                                           pair.reverse_index->index_name);
    }
    pair.r1.drop_prefix();
    pair.r2.drop_prefix();
  }
}

void assign_samples(std::span<ReadPair> slice, const IndexList& forward_indexes,
                    const IndexList& reverse_indexes, const SampleList& samples, int max_gap,
                    float min_similarity) {
  if (slice.empty()) return;
  const SampleAssigner assigner(forward_indexes, reverse_indexes, samples,
                                {max_gap, min_similarity, IndexSearchSettings::first_passing});
  QueryScratch scratch;
  assigner.assign(slice, scratch);
}

const Sample* find_sample_by_index(const SampleList& samples, std::string_view forward_name,
                                   std::string_view reverse_name) {
  for (const Sample& sample : samples)
    if (sample.forward_index == forward_name && sample.reverse_index == reverse_name)
      return &sample;
  return nullptr;
}

std::vector<CloseIndexes> close_indexes(const IndexList& indexes, int index_errors) {
  std::vector<CloseIndexes> close;
  const int apart = 2 * index_errors + 1;
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    const std::string& a = indexes[i].index_seq;
    for (std::size_t j = i + 1; j < indexes.size(); ++j) {
      const std::string& b = indexes[j].index_seq;
      if (indexes[i].index_name == indexes[j].index_name) continue;  // one index, listed twice
      // Distances of apart or more need not be known exactly: edlib stops at apart - 1.
      const int distance =
          toolkit::edit_distance_within(a, b, apart - 1, toolkit::EditMode::Global);
      if (distance >= 0) close.push_back({&indexes[i], &indexes[j], distance});
    }
  }
  return close;
}

void warn_close_indexes(const IndexList& forward_indexes, const IndexList& reverse_indexes,
                        int index_errors, toolkit::Console& console) {
  for (const auto& [table, side] :
       {std::pair{&forward_indexes, "forward"}, std::pair{&reverse_indexes, "reverse"}})
    for (const CloseIndexes& c : close_indexes(*table, index_errors))
      if (c.distance == 0 && c.first->index_seq == c.second->index_seq) {
        if (!repeats_earlier_sequence(*table, *c.first))
          console.errf(
              "warning: %s indexes %s and %s have one sequence; --index-errors gives its reads to "
              "%s, the first in the table: %s is ignored and its samples get no pairs\n",
              side, quoted(c.first->index_name).c_str(), quoted(c.second->index_name).c_str(),
              quoted(c.first->index_name).c_str(), quoted(c.second->index_name).c_str());
      } else {
        console.errf(
            "warning: %s indexes %s and %s are %d edit%s apart; --index-errors %d tells indexes "
            "apart only at %d or more\n",
            side, quoted(c.first->index_name).c_str(), quoted(c.second->index_name).c_str(),
            c.distance, c.distance == 1 ? "" : "s", index_errors, 2 * index_errors + 1);
      }
}

}  // namespace demultiplexer

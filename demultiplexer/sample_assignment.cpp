#include "sample_assignment.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "query_search.h"

namespace demultiplexer {

namespace {

// The M13 universal tails that stand between each index and its locus primer.
constexpr std::string_view m13_forward_tail = "TGTAAAACGACGGCCAGT";
constexpr std::string_view m13_reverse_tail = "CAGGAAACAGCTATGACC";
constexpr int tail_max_gap = 2;
constexpr float tail_min_similarity = 0.85F;
// At least this many bases must stand in front of a tail for an index to be sought there.
constexpr int least_index_room = 7;

struct IndexSearch {
  const Index* index;
  QuerySearch seq;
};

// One side of the pair: its tail and the indexes that go with it, in file order.
struct SideSearch {
  QuerySearch tail;
  std::vector<IndexSearch> indexes;

  SideSearch(std::string_view tail_seq, const IndexList& list, int max_gap, float min_similarity)
      : tail(tail_seq, tail_max_gap, tail_min_similarity) {
    indexes.reserve(list.size());
    for (const Index& index : list)
      indexes.push_back({&index, QuerySearch(index.index_seq, max_gap, min_similarity)});
  }

  // The first index found just in front of the tail in `prefix`, or null.
  const Index* find(std::string_view prefix) const {
    const int length = static_cast<int>(prefix.size());
    if (length <= least_index_room) return nullptr;  // no tail position could leave room
    const int m = tail.find(prefix);
    if (m < least_index_room || m >= length) return nullptr;
    for (const IndexSearch& candidate : indexes) {
      // The n + 1 bases in front of the tail, or all of them when fewer stand there.
      const int n = static_cast<int>(candidate.seq.query().size());
      const int start = std::max(m - n - 1, 0);
      const std::string_view window = prefix.substr(static_cast<std::size_t>(start),
                                                    static_cast<std::size_t>(m - start));
      if (candidate.seq.find(window) < static_cast<int>(window.size())) return candidate.index;
    }
    return nullptr;
  }
};

}  // namespace

const Sample* find_sample_by_index(const SampleList& samples, std::string_view forward_name,
                                   std::string_view reverse_name) {
  for (const Sample& sample : samples)
    if (sample.forward_index == forward_name && sample.reverse_index == reverse_name)
      return &sample;
  return nullptr;
}

void assign_samples(std::span<PE_Read> slice, const IndexList& forward_indexes,
                    const IndexList& reverse_indexes, const SampleList& samples, int max_gap,
                    float min_similarity) {
  if (slice.empty()) return;
  // The search tables are built once per slice, not per pair.
  const SideSearch forward(m13_forward_tail, forward_indexes, max_gap, min_similarity);
  const SideSearch reverse(m13_reverse_tail, reverse_indexes, max_gap, min_similarity);
  for (PE_Read& pair : slice) {
    pair.forward_index = nullptr;
    pair.reverse_index = nullptr;
    pair.sample = nullptr;
    if (pair.orientation != Orientation::None) {
      const bool fr = pair.orientation == Orientation::FR;
      // R1's prefix holds the forward index in an FR pair and the reverse index in an RF pair.
      const Index* r1_index = (fr ? forward : reverse).find(pair.r1.prefix_text());
      const Index* r2_index = (fr ? reverse : forward).find(pair.r2.prefix_text());
      pair.forward_index = fr ? r1_index : r2_index;
      pair.reverse_index = fr ? r2_index : r1_index;
      // Every sample names both of its indexes, so a pair missing one matches none.
      if (pair.forward_index && pair.reverse_index)
        pair.sample = find_sample_by_index(samples, pair.forward_index->index_name,
                                           pair.reverse_index->index_name);
    }
    pair.r1.drop_prefix();
    pair.r2.drop_prefix();
  }
}

}  // namespace demultiplexer

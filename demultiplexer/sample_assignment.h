// Sample assignment: finds the M13 tails in the prefixes a primer cut left, the index just in
// front of each tail, and the sample configured for the two index names.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "demultiplexer/query_search.h"
#include "demultiplexer/records.h"
#include "toolkit/console.h"

namespace demultiplexer {

// How each side's index is chosen.
struct IndexSearchSettings {
  int max_gap = 1;               // -g
  float min_similarity = 0.95f;  // -s
  // --index-errors N: the nearest index when it is within N edits and no index of another
  // name is as near; first_passing: the first index in file order that passes -s and -g.
  int index_errors = first_passing;

  static constexpr int first_passing = -1;
};

// The search tables of both sides, built once and then used for any number of pairs (by any
// number of threads at once, each with its own scratch; assignment changes only the pairs).
class SampleAssigner {
 public:
  SampleAssigner(const IndexList& forward_indexes, const IndexList& reverse_indexes,
                 const SampleList& samples, const IndexSearchSettings& settings);
  ~SampleAssigner();
  SampleAssigner(const SampleAssigner&) = delete;
  SampleAssigner& operator=(const SampleAssigner&) = delete;

  // Assigns the forward and reverse index and the sample to every pair of `slice` that has a
  // locus, and drops every pair's prefixes.
  void assign(std::span<ReadPair> slice, QueryScratch& scratch) const;

 private:
  struct Side;
  std::unique_ptr<const Side> forward_;
  std::unique_ptr<const Side> reverse_;
  const SampleList& samples_;
};

// The same in one call, with the first-passing rule of -s and -g; the call builds the tables and
// a scratch for the slice.
void assign_samples(std::span<ReadPair> slice, const IndexList& forward_indexes,
                    const IndexList& reverse_indexes, const SampleList& samples, int max_gap,
                    float min_similarity);

// The first sample configured for the two index names, or null.
const Sample* find_sample_by_index(const SampleList& samples, std::string_view forward_name,
                                   std::string_view reverse_name);

// Two indexes of one table that a read with `index_errors` errors could be taken for
// either of: closer than 2 * index_errors + 1 edits (Levenshtein distance).
struct CloseIndexes {
  const Index* first;
  const Index* second;
  int distance;
};
std::vector<CloseIndexes> close_indexes(const IndexList& indexes, int index_errors);

// Warns on the console's standard error about every such pair of both tables, as the run
// starts.
void warn_close_indexes(const IndexList& forward_indexes, const IndexList& reverse_indexes,
                        int index_errors, toolkit::Console& console);

}  // namespace demultiplexer

// Locus assignment: finds the locus whose two primers stand near the start of a pair's reads,
// cuts both reads at the primers and cleans their 3' ends.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "demultiplexer/packed_bounds.h"
#include "demultiplexer/packed_group_bounds.h"
#include "demultiplexer/primer_distance.h"
#include "demultiplexer/query_search.h"
#include "demultiplexer/records.h"

namespace demultiplexer {

// The primer and tail searches, built once from the locus table and reused for every batch of
// pairs; each worker searches with its own scratch.
class LocusAssigner {
 public:
  // first_found: the first locus in table order whose primers the alignment search finds
  // (FR before RF). N of 1 or more (--primer-errors N): the locus and orientation whose two
  // primers are nearest, each within N edits, when no other locus is as near. With
  // `single_end` the pairs' R2 are empty and R1 alone decides: the forward primer in its first
  // third gives FR, the reverse primer RF.
  static constexpr int first_found = 0;
  explicit LocusAssigner(const LocusList& loci, int primer_errors = first_found,
                         bool single_end = false);
  ~LocusAssigner();
  LocusAssigner(const LocusAssigner&) = delete;
  LocusAssigner& operator=(const LocusAssigner&) = delete;

  // Assigns a locus, an orientation and the primer cuts to every pair, then cleans the 3' ends.
  void assign(std::span<ReadPair> pairs, QueryScratch& scratch) const;

  struct LocusPrimers {
    LocusPrimers(const Locus& l, int max_gap, float min_similarity);
    const Locus* locus;
    QuerySearch forward;
    QuerySearch reverse;
    PackedBounds bounds;  // of forward and reverse over R1
    PrimerPattern forward_pattern;
    PrimerPattern reverse_pattern;
    bool repeats_earlier = false;  // an earlier locus has the same two primers
  };
  struct TailSearches;

 private:
  std::vector<LocusPrimers> primers_;
  std::vector<PackedGroupBounds> groups_;  // of loci 4g to 4g + 3
  std::unique_ptr<TailSearches> tails_;
  int primer_errors_;
  bool single_end_ = false;
};

// Assigns a locus, an orientation and the primer cuts to every pair of `slice`. Loci are tried
// in table order against the reads as loaded; the first whose primers are found wins. The one
// call builds the searches and a scratch for the slice.
void assign_loci(std::span<ReadPair> slice, const LocusList& loci);

// The nearest-primer rule in plain steps (each primer's distance by plain_nearest_start, no
// bound in front): the reference for LocusAssigner with primer_errors of 1 or more. Sets the
// pair's locus, orientation and cuts as the assigner does, without cleaning the 3' ends.
void assign_nearest_locus_plain(ReadPair& pair, const LocusList& loci, int primer_errors);

// Shortens each read of an assigned pair where the reverse complement of the other read's
// primer stands near its 3' end, so that no read runs into the opposite primer.
void clean_reads_3_end(ReadPair& pair, int max_gap, float min_similarity);

}  // namespace demultiplexer

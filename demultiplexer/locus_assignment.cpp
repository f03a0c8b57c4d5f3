#include "demultiplexer/locus_assignment.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "demultiplexer/query_search.h"

namespace demultiplexer {

namespace {

// Fixed thresholds: locus primers near the start of a read, M13 tails at its 3' end.
constexpr int primer_max_gap = 2;
constexpr float primer_min_similarity = 0.85F;
constexpr int tail_max_gap = 2;
constexpr float tail_min_similarity = 0.95F;

// Reverse complements of the M13 reverse and forward tails: where a read runs through the
// whole amplicon it ends in the tail of the other end.
constexpr std::string_view m13_reverse_tail_rc = "GGTCATAGCTGTTTCCTG";
constexpr std::string_view m13_forward_tail_rc = "ACTGGCCGTCGTTTTACA";

}  // namespace

struct LocusAssigner::TailSearches {
  QuerySearch reverse_rc;
  QuerySearch forward_rc;
  TailSearches(int max_gap, float min_similarity)
      : reverse_rc(m13_reverse_tail_rc, max_gap, min_similarity),
        forward_rc(m13_forward_tail_rc, max_gap, min_similarity) {}
};

namespace {

using LocusPrimers = LocusAssigner::LocusPrimers;
using TailSearches = LocusAssigner::TailSearches;

// The position of `primer` in `read` when SearchSubSeq puts it below `limit`, else -1; `near`
// says whether the bound admits such a position at all.
int primer_position(std::string_view read, const QuerySearch& primer, int limit, bool near,
                    QueryScratch& scratch) {
  if (!near) {
    ++scratch.rejections;
    return -1;
  }
  const int p = primer.search(read, scratch);
  return p < limit ? p : -1;
}

// Whether locus l's primers stand in the first thirds of the two reads, FR before RF; on a hit
// the pair gets the locus and its primer cuts. Single-end, R1 alone decides. `forward_near` and
// `reverse_near` say whether the bound admits the forward and the reverse primer in R1's first
// third.
bool try_locus(ReadPair& pair, const LocusPrimers& l, bool forward_near, bool reverse_near,
               bool single_end, QueryScratch& scratch) {
  const std::string_view r1 = pair.r1.sequence();
  const std::string_view r2 = pair.r2.sequence();
  const int third1 = static_cast<int>(r1.size()) / 3;
  const int third2 = static_cast<int>(r2.size()) / 3;
  Orientation found = Orientation::None;
  int p = primer_position(r1, l.forward, third1, forward_near, scratch);
  int q = p < 0 ? -1 : single_end ? 0 : l.reverse.find_below(r2, third2, scratch);
  if (p >= 0 && (single_end || q < third2)) {
    found = Orientation::FR;
  } else {
    p = primer_position(r1, l.reverse, third1, reverse_near, scratch);
    q = p < 0 ? -1 : single_end ? 0 : l.forward.find_below(r2, third2, scratch);
    if (p >= 0 && (single_end || q < third2)) found = Orientation::RF;
  }
  if (found == Orientation::None) return false;
  pair.r1.cut_front(p);
  pair.r2.cut_front(q);
  pair.locus = l.locus;
  pair.orientation = found;
  return true;
}

// Visits the loci in table order with whether R1's bounds admit each one's forward and reverse
// primer in its first third (`third1` bases): those of four loci in one pass where they pack,
// else those of each locus in one word. Stops when `visit` returns true.
template <class Visit>
void walk_loci(std::string_view r1, int third1, const std::vector<LocusPrimers>& loci,
               const std::vector<PackedGroupBounds>& groups, Visit visit) {
  constexpr std::size_t lanes = PackedGroupBounds::lanes;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::size_t first = g * lanes;
    const std::size_t count = std::min(lanes, loci.size() - first);
    std::array<bool, PackedGroupBounds::queries> near{};
    if (groups[g].packed()) {
      std::array<std::size_t, PackedGroupBounds::queries> lengths{};
      for (std::size_t k = 0; k < count; ++k) {
        lengths[2 * k] = loci[first + k].forward.head(r1, third1).size();
        lengths[2 * k + 1] = loci[first + k].reverse.head(r1, third1).size();
      }
      groups[g].within(r1, lengths, near);
    }
    for (std::size_t k = 0; k < count; ++k) {
      const LocusPrimers& l = loci[first + k];
      if (!groups[g].packed())
        l.bounds.within(l.forward, l.reverse, r1, l.forward.head(r1, third1).size(),
                        l.reverse.head(r1, third1).size(), near[2 * k], near[2 * k + 1]);
      if (visit(l, near[2 * k], near[2 * k + 1])) return;
    }
  }
}

// The first locus in table order whose primers stand in the first third of the two reads, FR
// before RF within a locus. Nothing in the pair changes until the locus is known, so every
// locus sees the reads as loaded. Both primers are sought in R1 whenever the FR test fails,
// which is the common case, so the bounds of both are computed up front: those of four loci
// in one pass where they pack, else those of each locus in one word.
void assign_locus(ReadPair& pair, const std::vector<LocusPrimers>& loci,
                  const std::vector<PackedGroupBounds>& groups, bool single_end,
                  QueryScratch& scratch) {
  const std::string_view r1 = pair.r1.sequence();
  const int third1 = static_cast<int>(r1.size()) / 3;
  if (third1 == 0 || (!single_end && static_cast<int>(pair.r2.sequence().size()) / 3 == 0))
    return;  // a read shorter than 3 bases never matches
  walk_loci(r1, third1, loci, groups, [&](const LocusPrimers& l, bool forward, bool reverse) {
    return try_locus(pair, l, forward, reverse, single_end, scratch);
  });
}

// The cuts and orientation of the nearest locus so far, and whether another locus is as near.
struct Nearest {
  const Locus* locus = nullptr;
  Orientation orientation = Orientation::None;
  int distance = 0;
  int p = 0;
  int q = 0;
  bool tied = false;

  // Takes in one locus and orientation whose primers stand p and q into the reads, `distance`
  // edits in all; FR is offered before RF, so that FR wins a tie within one locus.
  void offer(const Locus* l, Orientation o, int d, int at1, int at2) {
    if (locus && d > distance) return;
    if (locus && d == distance) {
      if (l != locus) tied = true;
      return;
    }
    *this = {l, o, d, at1, at2, false};
  }
  void apply(ReadPair& pair) const {
    if (!locus || tied) return;
    pair.r1.cut_front(p);
    pair.r2.cut_front(q);
    pair.locus = locus;
    pair.orientation = orientation;
  }
};

// Offers locus l in orientation o when its primer `first` stands within `errors` edits in R1's
// first third and `second` so in R2's.
// A single-end pair (`single_end`) has no R2 to test.
template <class Distance>
void offer_orientation(Nearest& nearest, const Locus* l, Orientation o, std::string_view r1,
                       std::string_view r2, int errors, bool single_end, Distance distance) {
  const int third1 = static_cast<int>(r1.size()) / 3;
  const int third2 = static_cast<int>(r2.size()) / 3;
  const PrimerPattern::Match m1 = distance(o == Orientation::FR, r1, third1);
  if (m1.distance > errors) return;
  if (single_end) {
    nearest.offer(l, o, m1.distance, m1.start, 0);
    return;
  }
  const PrimerPattern::Match m2 = distance(o != Orientation::FR, r2, third2);
  if (m2.distance > errors) return;
  nearest.offer(l, o, m1.distance + m2.distance, m1.start, m2.start);
}

// The nearest locus and orientation, each primer within `errors` edits, unique across loci.
// The bounds of R1 reject a primer as they reject it for the alignment search: its bound
// allows at least 2 edits over a head at least as long as the one the distance reads.
void assign_nearest_locus(ReadPair& pair, const std::vector<LocusPrimers>& loci,
                          const std::vector<PackedGroupBounds>& groups, int errors,
                          bool single_end) {
  const std::string_view r1 = pair.r1.sequence();
  const std::string_view r2 = pair.r2.sequence();
  const int third1 = static_cast<int>(r1.size()) / 3;
  if (third1 == 0 || (!single_end && static_cast<int>(r2.size()) / 3 == 0)) return;
  Nearest nearest;
  walk_loci(r1, third1, loci, groups, [&](const LocusPrimers& l, bool forward, bool reverse) {
    if (l.repeats_earlier) return false;
    auto distance = [&l, errors](bool fwd, std::string_view read, int limit) {
      return (fwd ? l.forward_pattern : l.reverse_pattern).nearest_start(read, limit, errors);
    };
    if (forward)
      offer_orientation(nearest, l.locus, Orientation::FR, r1, r2, errors, single_end, distance);
    if (reverse)
      offer_orientation(nearest, l.locus, Orientation::RF, r1, r2, errors, single_end, distance);
    return false;
  });
  nearest.apply(pair);
}

// A locus with the primers of an earlier one never gets a pair by the first-found rule; the
// nearest rule leaves it out too, so that the first keeps its pairs instead of tying.
bool repeats_earlier_primers(const LocusList& loci, std::size_t i) {
  for (std::size_t j = 0; j < i; ++j)
    if (loci[j].forward_primer == loci[i].forward_primer &&
        loci[j].reverse_primer == loci[i].reverse_primer)
      return true;
  return false;
}

// Shortens `read` to its first e bases when the tail stands at e, past its first base; `near`
// says whether the bound admits the tail at all.
void cut_at_tail(ReadText& read, const QuerySearch& tail, bool near, QueryScratch& scratch) {
  if (!near) {
    ++scratch.rejections;
    return;
  }
  const std::string_view seq = read.sequence();
  const int e = tail.search(seq, scratch);
  if (e > 0 && e < static_cast<int>(seq.size())) read.keep_front(e);
}

void clean_3_end(ReadPair& pair, const TailSearches& tails, bool single_end,
                 QueryScratch& scratch) {
  if (pair.orientation == Orientation::None) return;
  const bool fr = pair.orientation == Orientation::FR;
  const QuerySearch& tail1 = fr ? tails.reverse_rc : tails.forward_rc;
  const QuerySearch& tail2 = fr ? tails.forward_rc : tails.reverse_rc;
  if (single_end) {
    cut_at_tail(pair.r1, tail1, true, scratch);
    return;
  }
  // A tail that must match base for base is tested for a gapped copy by its search, which is
  // cheaper than the edit-distance bound and rejects every read the bound rejects.
  bool near1 = true;
  bool near2 = true;
  if (!tail1.identities_only() || !tail2.identities_only())
    QuerySearch::within_bound_both(tail1, pair.r1.sequence(), tail2, pair.r2.sequence(), near1,
                                   near2);
  cut_at_tail(pair.r1, tail1, near1, scratch);
  cut_at_tail(pair.r2, tail2, near2, scratch);
}

}  // namespace

void clean_reads_3_end(ReadPair& pair, int max_gap, float min_similarity) {
  QueryScratch scratch;
  clean_3_end(pair, TailSearches(max_gap, min_similarity), false, scratch);
}

LocusAssigner::LocusPrimers::LocusPrimers(const Locus& l, int max_gap, float min_similarity)
    : locus(&l),
      forward(l.forward_primer, max_gap, min_similarity),
      reverse(l.reverse_primer, max_gap, min_similarity),
      bounds(forward, reverse),
      forward_pattern(l.forward_primer),
      reverse_pattern(l.reverse_primer) {}

LocusAssigner::LocusAssigner(const LocusList& loci, int primer_errors, bool single_end)
    : tails_(std::make_unique<TailSearches>(tail_max_gap, tail_min_similarity)),
      primer_errors_(primer_errors),
      single_end_(single_end) {
  primers_.reserve(loci.size());
  for (std::size_t i = 0; i < loci.size(); ++i) {
    primers_.emplace_back(loci[i], primer_max_gap, primer_min_similarity);
    primers_.back().repeats_earlier = repeats_earlier_primers(loci, i);
  }
  constexpr std::size_t lanes = PackedGroupBounds::lanes;
  for (std::size_t first = 0; first < primers_.size(); first += lanes) {
    std::array<const QuerySearch*, PackedGroupBounds::queries> group{};
    for (std::size_t k = 0; k < lanes && first + k < primers_.size(); ++k) {
      group[2 * k] = &primers_[first + k].forward;
      group[2 * k + 1] = &primers_[first + k].reverse;
    }
    groups_.emplace_back(group);
  }
}

LocusAssigner::~LocusAssigner() = default;

void LocusAssigner::assign(std::span<ReadPair> pairs, QueryScratch& scratch) const {
  for (ReadPair& pair : pairs) {
    if (primer_errors_ == first_found)
      assign_locus(pair, primers_, groups_, single_end_, scratch);
    else
      assign_nearest_locus(pair, primers_, groups_, primer_errors_, single_end_);
    clean_3_end(pair, *tails_, single_end_, scratch);
  }
}

void assign_nearest_locus_plain(ReadPair& pair, const LocusList& loci, int primer_errors) {
  const std::string_view r1 = pair.r1.sequence();
  const std::string_view r2 = pair.r2.sequence();
  if (r1.size() < 3 || r2.size() < 3) return;
  Nearest nearest;
  for (std::size_t i = 0; i < loci.size(); ++i) {
    if (repeats_earlier_primers(loci, i)) continue;
    const Locus& l = loci[i];
    auto distance = [&l](bool forward, std::string_view read, int limit) {
      return plain_nearest_start(forward ? l.forward_primer : l.reverse_primer, read, limit);
    };
    offer_orientation(nearest, &l, Orientation::FR, r1, r2, primer_errors, false, distance);
    offer_orientation(nearest, &l, Orientation::RF, r1, r2, primer_errors, false, distance);
  }
  nearest.apply(pair);
}

void assign_loci(std::span<ReadPair> slice, const LocusList& loci) {
  if (slice.empty()) return;
  QueryScratch scratch;
  LocusAssigner(loci).assign(slice, scratch);
}

}  // namespace demultiplexer

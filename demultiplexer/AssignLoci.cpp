#include "AssignLoci.h"

#include <cstdio>
#include <string_view>

#include "lib.h"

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

constexpr long progress_every = 10000;

// Position of `primer` in `read` when it starts in the first third of the read, else -1.
int primer_position(std::string_view read, std::string_view primer) {
  const int third = static_cast<int>(read.size()) / 3;
  if (third == 0) return -1;  // a read shorter than 3 bases never matches
  const int p = SearchSubSeq(read, primer, primer_max_gap, primer_min_similarity);
  return p < third ? p : -1;
}

// Tests `first` in R1 and then `second` in R2; both reads as loaded. On success the two
// positions are returned through p and q.
bool primers_match(const PE_Read& pair, std::string_view first, std::string_view second, int& p,
                   int& q) {
  p = primer_position(pair.r1.sequence(), first);
  if (p < 0) return false;
  q = primer_position(pair.r2.sequence(), second);
  return q >= 0;
}

// The first locus in table order whose primers stand in the pair, FR before RF within a locus.
// Nothing in the pair changes until the locus is known, so every locus sees the reads as loaded.
void assign_locus(PE_Read& pair, const LocusList& loci) {
  int p = 0;
  int q = 0;
  for (const Locus& locus : loci) {
    Orientation found = Orientation::None;
    if (primers_match(pair, locus.forward_primer, locus.reverse_primer, p, q))
      found = Orientation::FR;
    else if (primers_match(pair, locus.reverse_primer, locus.forward_primer, p, q))
      found = Orientation::RF;
    if (found == Orientation::None) continue;
    pair.r1.cut_front(p);
    pair.r2.cut_front(q);
    pair.locus = &locus;
    pair.orientation = found;
    return;
  }
}

// Shortens `read` to its first e bases when the tail stands at e, past its first base.
void cut_at_tail(ReadText& read, std::string_view tail, int max_gap, float min_similarity) {
  const std::string_view seq = read.sequence();
  const int e = SearchSubSeq(seq, tail, max_gap, min_similarity);
  if (e > 0 && e < static_cast<int>(seq.size())) read.keep_front(e);
}

}  // namespace

void clean_reads_3_end(PE_Read& pair, int max_gap, float min_similarity) {
  switch (pair.orientation) {
    case Orientation::FR:
      cut_at_tail(pair.r1, m13_reverse_tail_rc, max_gap, min_similarity);
      cut_at_tail(pair.r2, m13_forward_tail_rc, max_gap, min_similarity);
      break;
    case Orientation::RF:
      cut_at_tail(pair.r1, m13_forward_tail_rc, max_gap, min_similarity);
      cut_at_tail(pair.r2, m13_reverse_tail_rc, max_gap, min_similarity);
      break;
    case Orientation::None:
      break;
  }
}

void AssignLoci(std::span<PE_Read> slice, const LocusList& loci) {
  long counter = 0;
  for (PE_Read& pair : slice) {
    if (++counter % progress_every == 0)
      std::fprintf(stderr, "finished %ld reads to assign loci\n", counter);
    assign_locus(pair, loci);
    clean_reads_3_end(pair, tail_max_gap, tail_min_similarity);
  }
}

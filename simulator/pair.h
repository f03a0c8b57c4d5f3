// One simulated read pair: the molecule (index, tail, primer, insert and the other end's
// primer, tail and index, reverse complemented) with its PCR history, read from both ends
// with sequencing errors. Scratch strings are kept between pairs, so making a pair allocates
// nothing once they have grown.
#pragma once

#include <string>

#include "simulator/model.h"
#include "simulator/random.h"

namespace simulator {

enum class PairKind { Ssr, Dimer, OffTarget, Paralog };
const char* kind_name(PairKind kind);

struct PairTruth {
  int sample = 0;
  int locus = -1;   // -1: the pair comes from no locus of the primer table
  bool rf = false;  // R1 starts with the reverse primer
  PairKind kind = PairKind::Ssr;
  int repeat_bases = 0;   // repeat length of the molecule (after stutter), 0 without one
  int allele = -1;        // which of the cell's two alleles (0, 1) the molecule carries
  int forward_edits = 0;  // changes made to the forward index
  int reverse_edits = 0;
  int forward_primer_edits = 0;  // sequencing errors put into the forward primer's read
  int reverse_primer_edits = 0;
};

class PairMaker {
 public:
  PairMaker(const Design& design, const Settings& settings);
  void make(Rng& rng, PairTruth& truth);

  const std::string& r1_seq() const { return r1_seq_; }
  const std::string& r1_qual() const { return r1_qual_; }
  const std::string& r2_seq() const { return r2_seq_; }
  const std::string& r2_qual() const { return r2_qual_; }
  // The read that starts with the forward primer, from the primer up to where it runs into the
  // other end's tail: what a perfect demultiplexer hands the genotyper.
  std::string_view forward_seq() const;
  std::string_view forward_qual() const;

 private:
  void damage_index(Rng& rng, std::string_view index, std::string& out, int& edits);
  // Puts `edits` errors into templ[at, at + length) (mostly substitutions, some lost or extra
  // bases); the change of its length.
  static int damage_primer(Rng& rng, std::string& templ, int at, int length, int edits);
  // Reads `read_length` bases off `templ` with errors; reports where template positions
  // `mark_a` and `mark_b` landed in the read.
  void sequence(Rng& rng, const std::string& templ, std::string& seq, std::string& qual, int mark_a,
                int mark_b, int& out_a, int& out_b);

  const Design& design_;
  const Settings& settings_;
  double sub_first_, sub_last_, indel_;
  std::string forward_index_, reverse_index_, molecule_, templ_, rc_;
  std::string r1_seq_, r1_qual_, r2_seq_, r2_qual_;
  bool forward_is_r1_ = true;
  int forward_from_ = 0, forward_to_ = 0;
};

}  // namespace simulator

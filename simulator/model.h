// The simulated experiment: indexes, samples, loci with their alleles, every sample's true
// genotype and the share of the run each sample and locus gets. Everything here is drawn once
// from the seed, before any read is made, and depends only on the design settings, not on the
// number of pairs or threads.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "simulator/random.h"

namespace simulator {

inline constexpr std::string_view kM13Forward = "TGTAAAACGACGGCCAGT";
inline constexpr std::string_view kM13Reverse = "CAGGAAACAGCTATGACC";
inline constexpr int kIndexLength = 8;

struct Settings {
  std::string out_dir;
  std::uint64_t seed = 1;
  std::int64_t pairs = 10000;
  int loci = 8;
  int forward_indexes = 8;
  int reverse_indexes = 12;
  int samples = 0;  // 0: one sample per index combination
  int read_length = 150;
  bool gzip = false;
  int gzip_level = 1;
  int threads = 1;
  bool sample_fastq = true;    // the genotyper's per-sample inputs
  double offtarget = 0.02;     // share of pairs amplified from elsewhere
  double dimer = 0.01;         // share of primer dimers
  double index_damage = 0.03;  // share of pairs with an altered index
  double primer_damage = 0;    // share of pairs with sequencing errors in a primer
  double dropout = 0.03;       // share of sample-locus combinations that failed to amplify
  double error_scale = 1.0;    // multiplies the sequencing error rates
  double stutter_scale = 1.0;  // multiplies the stutter rates
  double imbalance = 0.15;     // heterozygote allele share drawn from 0.5 +- this
  // Locus shapes, off by default: shares of the loci with a compound repeat (a second block
  // of another unit right behind the first, both varying), with an interruption inside the
  // repeat, with a short invariant repeat inside the right flank, with a base in the right
  // flank that differs between alleles.
  double compound = 0;
  double interrupted = 0;
  double flank_repeat = 0;
  double flank_variant = 0;
  // When above 0: heterozygote balance (the longer allele's molecules over the shorter's)
  // drawn from [min_balance, 1], in place of --imbalance.
  double min_balance = 0;
  // Shapes of real loci, off by default (real_shapes.h): shares of the loci whose reads make a
  // dinucleotide's motif come out wrong, with a second product of the same primers, whose only
  // variation is a homopolymer, whose reads are mostly primer dimers, whose long alleles run past
  // the read, with a very short allele; the spread of shares and stutter between samples; the
  // share of heterozygotes with a second allele of 2 to 6 reads.
  double motif_confusion = 0;
  double paralog = 0;
  double homopolymer_locus = 0;
  double dimer_locus = 0;
  double long_alleles = 0;
  double short_alleles = 0;
  double overdispersion = 0;
  double weak_alleles = 0;
  bool shaped() const {
    return compound > 0 || interrupted > 0 || flank_repeat > 0 || flank_variant > 0;
  }
  bool real_shaped() const {
    return motif_confusion > 0 || paralog > 0 || homopolymer_locus > 0 || dimer_locus > 0 ||
           long_alleles > 0 || short_alleles > 0 || overdispersion > 0 || weak_alleles > 0;
  }
};

struct Index {
  std::string name;
  std::string seq;
};

struct SampleInfo {
  std::string name;
  int forward;  // position in Design::forward
  int reverse;  // position in Design::reverse
};

struct Locus {
  std::string name;
  std::string forward_primer;
  std::string reverse_primer;
  std::string reverse_primer_rc;
  std::string unit;   // the repeat unit as it reads on the forward strand
  std::string motif;  // canonical name of the unit's class
  std::string left_flank;
  std::string right_flank;
  std::vector<int> alleles;  // repeat units per allele (of the first block), increasing
  std::vector<double> frequency;
  double stutter;  // chance that a molecule lost one unit in PCR
  // Shapes (empty or -1 when the locus has none).
  std::string second_unit;        // the compound repeat's second block
  std::vector<int> second_units;  // its units per allele
  int interruption = -1;          // unit of the first block replaced by interrupt_unit
  std::string interrupt_unit;
  int flank_repeat_at = -1;  // where the invariant repeat starts in right_flank
  int flank_repeat_length = 0;
  int variant_at = -1;        // position in right_flank of the base that varies
  char variant_base = 'N';    // what the alleles with the variant carry there
  std::vector<bool> variant;  // per allele
  // Shapes of real loci (real_shapes.h).
  std::string region_prefix;  // invariant bases of the region before the repeat
  std::string region_suffix;  // and behind it
  std::string real_shape;     // "motif confusion", "homopolymer", "long alleles", "short allele"
  int short_alleles = 0;      // the first this many alleles are too short for the repeat scan
  double dimer_share = 0;     // share of the locus's molecules that are primer dimers
  int paralog = -1;           // position in Design::paralogs
  double paralog_share = 0;   // share of the molecules from the paralog where it is present

  // The bases between the flanks of allele `i` with `delta` units more in its first block.
  void append_region(std::size_t i, int delta, std::string& out) const;
  // Their number: the allele's length as the truth gives it.
  int region_bases(std::size_t i, int delta = 0) const;
  // The right flank as allele `i` carries it.
  std::string_view right_flank_of(std::size_t i) const {
    return variant.empty() || !variant[i] ? right_flank : variant_flank;
  }
  std::string variant_flank;  // right_flank with the variant base
  // The allele's length between the primers, both primers included.
  int amplicon_bases(std::size_t i) const {
    return static_cast<int>(forward_primer.size() + left_flank.size() + right_flank.size() +
                            reverse_primer.size()) +
           region_bases(i);
  }
};

struct Design {
  std::vector<Index> forward;
  std::vector<Index> reverse;
  std::vector<SampleInfo> samples;
  std::vector<Locus> loci;
  // Per cell (sample * loci + locus): the two alleles (positions in Locus::alleles), shorter
  // first, and the share of the cell's molecules carrying the first.
  std::vector<std::array<int, 2>> genotype;
  std::vector<double> first_share;
  std::vector<double> cell_weight;
  AliasTable cells;
  // Real shapes: the paralogs (products of a locus's primers with their own flanks and alleles)
  // and, per cell, the paralog's genotype ({-1, -1} where absent or the locus has none); the
  // stutter rate per cell where it varies between samples (empty otherwise).
  std::vector<Locus> paralogs;
  std::vector<std::array<int, 2>> paralog_genotype;
  std::vector<double> cell_stutter;

  std::size_t cell(std::size_t sample, std::size_t locus) const {
    return sample * loci.size() + locus;
  }
};

// Draws the design; ends the process with a message when the settings cannot be met.
Design make_design(const Settings& settings);

// Reads of length `read_length` carry the index, the tail and the primer before the insert;
// the longest repeat a locus may have so that every read of it reaches far enough past the
// repeat for the genotyper.
int room_for_repeat(int read_length, int primer_length, int left_flank_length);

}  // namespace simulator

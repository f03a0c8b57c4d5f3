// The simulated experiment: indexes, samples, loci with their alleles, every sample's true
// genotype and the share of the run each sample and locus gets. Everything here is drawn once
// from the seed, before any read is made, and depends only on the design settings, not on the
// number of pairs or threads.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "random.h"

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
  bool sample_fastq = true;  // the genotyper's per-sample inputs
  double offtarget = 0.02;     // share of pairs amplified from elsewhere
  double dimer = 0.01;         // share of primer dimers
  double index_damage = 0.03;  // share of pairs with an altered index
  double dropout = 0.03;       // share of sample-locus combinations that failed to amplify
  double error_scale = 1.0;    // multiplies the sequencing error rates
  double stutter_scale = 1.0;  // multiplies the stutter rates
  double imbalance = 0.15;     // heterozygote allele share drawn from 0.5 +- this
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
  std::vector<int> alleles;  // repeat units per allele, increasing
  std::vector<double> frequency;
  double stutter;  // chance that a molecule lost one unit in PCR
};

struct Design {
  std::vector<Index> forward;
  std::vector<Index> reverse;
  std::vector<SampleInfo> samples;
  std::vector<Locus> loci;
  // Per cell (sample * loci + locus): the two alleles' unit counts, shorter first, and the
  // share of the cell's molecules carrying the first.
  std::vector<std::array<int, 2>> genotype;
  std::vector<double> first_share;
  std::vector<double> cell_weight;
  AliasTable cells;

  std::size_t cell(std::size_t sample, std::size_t locus) const { return sample * loci.size() + locus; }
};

// Draws the design; ends the process with a message when the settings cannot be met.
Design make_design(const Settings& settings);

// Reads of length `read_length` carry the index, the tail and the primer before the insert;
// the longest repeat a locus may have so that every read of it reaches far enough past the
// repeat for the genotyper.
int room_for_repeat(int read_length, int primer_length, int left_flank_length);

}  // namespace simulator

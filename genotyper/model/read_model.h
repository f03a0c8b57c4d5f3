// Genotype calls from a model of the reads of one locus.
//
// A molecule of allele x is read at x, or one unit shorter, two units shorter or one unit longer
// (PCR stutter), or at any other length seen at the locus (sequencing errors and strays, the
// background). A heterozygote's reads come from its shorter allele with a share that varies from
// sample to sample around the locus's mean (a beta distribution). The rates and the share are
// estimated from all samples of the locus together: call, re-estimate, call again. Every genotype
// (a, b), a <= b, among the lengths a sample shows is scored by the likelihood of its read
// counts (over the sample's own stutter factor where stutter varies between samples),
// homozygotes included, with a Hardy-Weinberg prior from the locus's allele frequencies;
// the genotype quality compares the best genotype with the second best.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace genotyper {

// Reads of one locus per sample and allele length.
struct LocusCounts {
  int unit = 2;                                   // repeat unit, in bases
  std::vector<int> lengths;                       // the lengths seen, increasing
  std::vector<std::vector<std::int64_t>> counts;  // [sample][length index]
};

// What PCR and sequencing make of one allele's molecules at one locus.
struct ReadModel {
  double minus_one = 0.1;
  double minus_two = 0.02;
  double plus_one = 0.02;
  double background = 0.01;   // spread evenly over the lengths seen
  double balance = 0.5;       // mean share of a heterozygote's reads on its shorter allele
  double concentration = 12;  // how closely the shares gather around the mean (0.35 to 0.65
                              // holds about two thirds of them)
  // The shares' distribution as estimated from many heterozygotes, over kShareSteps equal steps
  // of the share; empty: the beta distribution of balance and concentration.
  std::vector<double> share_weights;
  // Allele frequencies at the locus, per length of LocusCounts::lengths, for the genotypes'
  // prior (Hardy-Weinberg); empty: every genotype alike.
  std::vector<double> frequency;
  // How much the stutter varies between samples: the spread (standard deviation of its
  // logarithm) of a factor on the stutter rates of each sample; 0: every sample alike.
  double stutter_spread = 0;
  double correct() const { return 1 - minus_one - minus_two - plus_one - background; }
};

struct CallSettings {
  std::int64_t min_depth = 50;  // reads a call needs
  double min_quality = 20;      // genotype quality a call needs
};

// Why a sample has a call or not; a sample with a third strong allele is never called.
enum class CallStatus { Called, LowDepth, LowQuality, ManyAlleles };

// Flags of one sample's call.
enum CallFlag : unsigned {
  kLowDepth = 1u,
  kManyAlleles = 2u,       // a strong peak besides the two alleles that the model cannot explain
  kUnexplainedPeaks = 4u,  // weaker peaks of that kind
  kIsoalleles = 8u,        // one called length carries two sequences with many reads each
  kLongAllele = 16u,       // many of the sample's reads end before the reverse primer
};

struct SampleCall {
  CallStatus status = CallStatus::LowDepth;
  int allele1 = 0;  // lengths of the best genotype, shorter first; 0 without reads
  int allele2 = 0;
  std::int64_t reads1 = 0;  // reads at allele1 and allele2
  std::int64_t reads2 = 0;
  std::int64_t depth = 0;  // reads of the sample at the locus
  double quality = 0;      // Phred-scaled likelihood ratio of the best genotype to the second
  double share = 1;        // estimated share of the reads from allele1
  unsigned flags = 0;
};

struct LocusCalls {
  ReadModel model;
  std::vector<SampleCall> calls;  // one per sample of the counts
};

// Calls one sample under a given model.
SampleCall call_sample(const std::vector<int>& lengths, const std::vector<std::int64_t>& counts,
                       int unit, const ReadModel& model, const CallSettings& settings);

// Steps of the grid over a heterozygote's share of reads on its shorter allele.
inline constexpr int kShareSteps = 32;

// How heterozygotes' reads divide between their alleles.
struct ShareSpread {
  double balance = 0.5;
  double concentration = 12;
  std::vector<double> weights;  // per share step, from many heterozygotes; empty otherwise
};

// Fits the share's distribution to the reads (first allele, second allele) of heterozygotes;
// none from fewer than six. A beta distribution from few of them; from many, the chance of
// every share step as well, so that shares no heterozygote shows (a share near 0 or 1, where a
// heterozygote would look like a homozygote) are not given the beta's tails.
std::optional<ShareSpread> fit_shares(const std::vector<std::pair<double, double>>& shares);
// The reads of the called heterozygotes whose alleles lie clear of each other's stutter.
std::vector<std::pair<double, double>> clear_heterozygotes(const LocusCalls& calls, int unit);

// Estimates the locus's model from all its samples and calls each of them. With `fixed_shares`
// the heterozygotes' share distribution is that one (for loci with too few heterozygotes of
// their own to estimate it, taken over all loci) instead of being estimated.
LocusCalls call_locus(const LocusCounts& counts, const CallSettings& settings,
                      const ShareSpread* fixed_shares = nullptr);

}  // namespace genotyper

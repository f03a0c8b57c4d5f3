#include "genotyper/model/read_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

#include "genotyper/model/share_likelihood.h"

namespace genotyper {

namespace {

constexpr int kCandidates = 6;               // alleles tried per sample: its most-read lengths
constexpr std::size_t kLeastCandidates = 4;  // filled up with the locus's commonest alleles
constexpr double kMaxQuality = 99;
// A homozygote with a few reads more than its stutter and strays explain at a common allele of
// the locus: those reads may be a weak second allele as well as strays, and the reads cannot
// tell; its quality is kept below a call's.
constexpr double kCommonAllele = 0.05;  // of the locus's alleles
constexpr double kWeakReads = 3;        // reads, at least
constexpr double kWeakShare = 0.01;     // of the sample's reads, at least
constexpr double kDoubtfulQuality = 10;
constexpr int kRounds = 5;                         // call and re-estimate
constexpr double kPhred = 10 / 2.302585092994046;  // 10 / ln 10
constexpr double kLog2 = 0.6931471805599453;
constexpr std::size_t kHistogramShares = 40;  // heterozygotes a share histogram needs
constexpr double kHistogramPrior = 4;         // the beta's weight in it, in heterozygotes

// A sample's factor on the locus's stutter rates, on a grid of half doublings.
constexpr int kScales = 9;
constexpr int kUnscaled = 4;  // the factor 1
constexpr double kScale[kScales] = {0.25, 0.3535533905932738, 0.5, 0.7071067811865476,
                                    1,    1.4142135623730951, 2,   2.8284271247461903,
                                    4};
constexpr double kSpreads[] = {0, 0.1, 0.2, 0.3, 0.45, 0.6, 0.8, 1.0};  // tried for the spread

// ln Γ(x), safe on several threads (std::lgamma writes the global signgam).
double log_gamma(double x) {
  int sign = 0;
  return ::lgamma_r(x, &sign);
}

// ln of the weight of each stutter factor under a spread; -inf for a factor left out.
std::array<double, kScales> scale_log_weights(double spread) {
  std::array<double, kScales> w{};
  w.fill(-std::numeric_limits<double>::infinity());
  if (spread <= 0) {
    w[kUnscaled] = 0;
    return w;
  }
  double total = 0;
  for (int s = 0; s < kScales; ++s) {
    const double x = std::log(kScale[s]) / spread;
    total += std::exp(-0.5 * x * x);
  }
  for (int s = 0; s < kScales; ++s) {
    const double x = std::log(kScale[s]) / spread;
    w[static_cast<std::size_t>(s)] = -0.5 * x * x - std::log(total);
  }
  return w;
}

// ln of the sum of exp(x) over `terms`.
template <std::size_t N>
double log_sum(const std::array<double, N>& terms) {
  const double top = *std::max_element(terms.begin(), terms.end());
  if (!std::isfinite(top)) return top;
  double sum = 0;
  for (double x : terms) sum += std::exp(x - top);
  return top + std::log(sum);
}

// The model with its stutter rates multiplied by `factor`, at most 0.95 lost with background.
ReadModel scaled(const ReadModel& m, double factor) {
  ReadModel out = m;
  double stutter = (m.minus_one + m.minus_two + m.plus_one) * factor;
  const double room = std::max(0.0, 0.95 - m.background);
  const double f = stutter > room ? factor * room / stutter : factor;
  out.minus_one *= f, out.minus_two *= f, out.plus_one *= f;
  return out;
}

double share_step(int k) { return (k + 0.5) / kShareSteps; }

// The beta distribution of the model's balance and concentration over the share steps.
std::vector<double> beta_weights(double balance, double concentration) {
  const double a = std::max(1.0, balance * concentration);
  const double b = std::max(1.0, (1 - balance) * concentration);
  std::vector<double> w(kShareSteps);
  double total = 0;
  for (int k = 0; k < kShareSteps; ++k) {
    w[static_cast<std::size_t>(k)] =
        std::pow(share_step(k), a - 1) * std::pow(1 - share_step(k), b - 1);
    total += w[static_cast<std::size_t>(k)];
  }
  for (double& x : w) x /= total;
  return w;
}

// Per-sample scratch: the lengths with reads, their counts and each candidate allele's chance of
// giving a read at each of them.
struct SampleView {
  std::vector<int> seen;  // indexes into the locus lengths, reads > 0
  std::vector<double> n;  // reads at each
  // Candidate alleles, indexes into the locus lengths, increasing: the sample's most-read lengths
  // and the locus's lengths one unit above them (an allele whose stutter outgrows it can show
  // no reads of its own at a low depth).
  std::vector<int> candidates;
  std::vector<int> candidate_seen;  // [candidate] index into seen, -1 without reads
  // [stutter factor][candidate][seen]
  std::array<std::vector<std::vector<double>>, kScales> p;
  std::array<double, kScales> log_scale_weight{};  // -inf: a factor left out
  std::vector<double> log_frequency;               // [candidate], 0 without frequencies
  std::vector<bool> common;                        // [seen] a common allele of the locus
  bool with_prior = false;
  std::int64_t depth = 0;
  double reads_at(int candidate) const {
    const int i = candidate_seen[static_cast<std::size_t>(candidate)];
    return i < 0 ? 0.0 : n[static_cast<std::size_t>(i)];
  }
  int length_index(int candidate) const { return candidates[static_cast<std::size_t>(candidate)]; }
};

// The background's chance of a read at `length` from a molecule of `allele`: part of it spread
// evenly over the lengths seen, part one base off the allele (an indel in the read, which is
// no stutter step where the unit is longer than one base).
constexpr double kNearBackground = 0.5;
double background_chance(int length, int allele, int unit, const ReadModel& m, double spread) {
  if (unit < 2) return spread;
  const double even = (1 - kNearBackground) * spread;
  return std::abs(length - allele) == 1 ? even + kNearBackground * m.background / 2 : even;
}

double allele_chance(int length, int allele, int unit, const ReadModel& m, double spread) {
  double p = background_chance(length, allele, unit, m, spread);
  if (length == allele)
    p += m.correct();
  else if (length == allele - unit)
    p += m.minus_one;
  else if (length == allele - 2 * unit)
    p += m.minus_two;
  else if (length == allele + unit)
    p += m.plus_one;
  return p;
}

SampleView view_sample(const std::vector<int>& lengths, const std::vector<std::int64_t>& counts,
                       int unit, const ReadModel& m) {
  SampleView v;
  for (std::size_t j = 0; j < counts.size(); ++j)
    if (counts[j] > 0) {
      v.seen.push_back(static_cast<int>(j));
      v.n.push_back(static_cast<double>(counts[j]));
      v.depth += counts[j];
    }
  std::vector<int> order(v.seen.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return v.n[static_cast<std::size_t>(a)] > v.n[static_cast<std::size_t>(b)];
  });
  order.resize(std::min<std::size_t>(order.size(), kCandidates));
  std::vector<int> chosen;
  for (int i : order) {
    const int j = v.seen[static_cast<std::size_t>(i)];
    chosen.push_back(j);
    const auto above = std::lower_bound(lengths.begin(), lengths.end(),
                                        lengths[static_cast<std::size_t>(j)] + unit);
    if (above != lengths.end() && *above == lengths[static_cast<std::size_t>(j)] + unit)
      chosen.push_back(static_cast<int>(above - lengths.begin()));
  }
  std::sort(chosen.begin(), chosen.end());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  // A sample that shows few lengths is also weighed against the locus's commonest alleles, so
  // that a few reads at one length make no confident homozygote where a heterozygote with an
  // allele not read at all explains them nearly as well.
  if (chosen.size() < kLeastCandidates && !m.frequency.empty()) {
    std::vector<int> common(lengths.size());
    std::iota(common.begin(), common.end(), 0);
    std::stable_sort(common.begin(), common.end(), [&](int a, int b) {
      return m.frequency[static_cast<std::size_t>(a)] > m.frequency[static_cast<std::size_t>(b)];
    });
    for (int j : common) {
      if (chosen.size() >= kLeastCandidates) break;
      if (std::find(chosen.begin(), chosen.end(), j) == chosen.end()) chosen.push_back(j);
    }
    std::sort(chosen.begin(), chosen.end());
  }
  v.candidates = chosen;
  const double spread =
      m.background / static_cast<double>(std::max<std::size_t>(1, lengths.size()));
  v.with_prior = !m.frequency.empty();
  for (int j : v.seen)
    v.common.push_back(v.with_prior && m.frequency[static_cast<std::size_t>(j)] >= kCommonAllele);
  v.log_scale_weight = scale_log_weights(m.stutter_spread);
  for (int j : v.candidates) {
    const auto at = std::lower_bound(v.seen.begin(), v.seen.end(), j);
    v.candidate_seen.push_back(
        at != v.seen.end() && *at == j ? static_cast<int>(at - v.seen.begin()) : -1);
    v.log_frequency.push_back(
        m.frequency.empty() ? 0.0 : std::log(m.frequency[static_cast<std::size_t>(j)]));
  }
  for (int s = 0; s < kScales; ++s) {
    const ReadModel ms = scaled(m, kScale[s]);
    for (int j : v.candidates) {
      std::vector<double>& row = v.p[static_cast<std::size_t>(s)].emplace_back();
      const int allele = lengths[static_cast<std::size_t>(j)];
      for (int k : v.seen)
        row.push_back(
            allele_chance(lengths[static_cast<std::size_t>(k)], allele, unit, ms, spread));
    }
  }
  return v;
}

struct ShareGrid {
  double share[kShareSteps];
  double log_weight[kShareSteps];
  explicit ShareGrid(const ReadModel& m) {
    const std::vector<double> w = m.share_weights.size() == kShareSteps
                                      ? m.share_weights
                                      : beta_weights(m.balance, m.concentration);
    for (int k = 0; k < kShareSteps; ++k) {
      share[k] = share_step(k);
      log_weight[k] = std::log(w[static_cast<std::size_t>(k)]);
    }
  }
};

struct Scored {
  int a = -1, b = -1;  // candidate indexes, a <= b
  double log_likelihood = -std::numeric_limits<double>::infinity();
  double share = 1;       // posterior mean share of a (1 for a homozygote)
  int scale = kUnscaled;  // the likeliest stutter factor
};

// The log-likelihood of the sample's reads under a genotype at one stutter factor.
double reads_likelihood(const SampleView& v, int scale, int a, int b, double share) {
  const std::vector<double>& pa = v.p[static_cast<std::size_t>(scale)][static_cast<std::size_t>(a)];
  const std::vector<double>& pb = v.p[static_cast<std::size_t>(scale)][static_cast<std::size_t>(b)];
  double ll = 0;
  for (std::size_t j = 0; j < v.n.size(); ++j)
    ll += v.n[j] * std::log(share * pa[j] + (1 - share) * pb[j]);
  return ll;
}

// The index of the largest term.
template <std::size_t N>
int top_of(const std::array<double, N>& terms) {
  return static_cast<int>(std::max_element(terms.begin(), terms.end()) - terms.begin());
}

// The likelihood with the stutter factor integrated out, and the likeliest factor.
Scored homozygote(const SampleView& v, int a) {
  std::array<double, kScales> terms{};
  for (int s = 0; s < kScales; ++s) {
    const double w = v.log_scale_weight[static_cast<std::size_t>(s)];
    terms[static_cast<std::size_t>(s)] = std::isfinite(w) ? w + reads_likelihood(v, s, a, a, 1) : w;
  }
  return {a, a, log_sum(terms), 1, top_of(terms)};
}

// The likelihood with the share and the stutter factor integrated out over their grids, the
// share's posterior mean and the likeliest factor.
Scored heterozygote(const SampleView& v, int a, int b, const ShareGrid& g,
                    std::vector<std::array<double, 3>>& scratch) {
  constexpr double kNone = -std::numeric_limits<double>::infinity();
  std::array<double, kShareSteps> row{};
  std::array<double, kScales> by_scale{};
  std::array<double, kScales> row_mean{};  // the share's mean within each factor's row
  for (int s = 0; s < kScales; ++s) {
    const double w = v.log_scale_weight[static_cast<std::size_t>(s)];
    if (!std::isfinite(w)) {
      by_scale[static_cast<std::size_t>(s)] = kNone;
      continue;
    }
    shares_likelihood(v.n, v.p[static_cast<std::size_t>(s)][static_cast<std::size_t>(a)],
                      v.p[static_cast<std::size_t>(s)][static_cast<std::size_t>(b)], g.share,
                      kShareSteps, scratch, row.data());
    for (int k = 0; k < kShareSteps; ++k) row[static_cast<std::size_t>(k)] += w + g.log_weight[k];
    // ln of the row's sum and its share-weighted mean, from one exp per step.
    const double top = *std::max_element(row.begin(), row.end());
    if (!std::isfinite(top)) {
      by_scale[static_cast<std::size_t>(s)] = top;
      continue;
    }
    double sum = 0, weighted = 0;
    for (int k = 0; k < kShareSteps; ++k) {
      const double e = std::exp(row[static_cast<std::size_t>(k)] - top);
      sum += e;
      weighted += e * g.share[k];
    }
    by_scale[static_cast<std::size_t>(s)] = top + std::log(sum);
    row_mean[static_cast<std::size_t>(s)] = weighted / sum;
  }
  const double total = log_sum(by_scale);
  double mean = 0;
  for (int s = 0; s < kScales; ++s)
    if (std::isfinite(by_scale[static_cast<std::size_t>(s)]))
      mean += std::exp(by_scale[static_cast<std::size_t>(s)] - total) *
              row_mean[static_cast<std::size_t>(s)];
  return {a, b, total, mean, top_of(by_scale)};
}

// The best and second-best genotypes of one sample.
struct Ranked {
  Scored best, second;
  double evidence = -std::numeric_limits<double>::infinity();  // log of the sum over all genotypes
};

// `all`, when given, receives every genotype's score.
Ranked best_two(const SampleView& v, const ShareGrid& g,
                std::vector<Scored>* all_scored = nullptr) {
  Scored best, second;
  std::vector<double> all;
  if (all_scored) all_scored->clear();
  auto offer = [&](const Scored& s) {
    all.push_back(s.log_likelihood);
    if (all_scored) all_scored->push_back(s);
    if (s.log_likelihood > best.log_likelihood) {
      second = best;
      best = s;
    } else if (s.log_likelihood > second.log_likelihood) {
      second = s;
    }
  };
  const int k = static_cast<int>(v.candidates.size());
  std::vector<std::array<double, 3>> scratch;
  scratch.reserve(v.n.size());
  for (int a = 0; a < k; ++a) {
    const double fa = v.log_frequency[static_cast<std::size_t>(a)];
    Scored same = homozygote(v, a);
    same.log_likelihood += 2 * fa;
    offer(same);
    for (int b = a + 1; b < k; ++b) {
      Scored pair = heterozygote(v, a, b, g, scratch);
      pair.log_likelihood +=
          fa + v.log_frequency[static_cast<std::size_t>(b)] + (v.with_prior ? kLog2 : 0);
      offer(pair);
    }
  }
  double sum = 0;
  for (double x : all) sum += std::exp(x - best.log_likelihood);
  return {best, second, best.log_likelihood + std::log(sum)};
}

// Chance of a read at each seen length under a genotype, relative to the seen lengths.
std::vector<double> expected_shares(const SampleView& v, const Scored& s) {
  std::vector<double> e(v.n.size());
  double total = 0;
  for (std::size_t j = 0; j < e.size(); ++j) {
    const auto& p = v.p[static_cast<std::size_t>(s.scale)];
    e[j] = s.share * p[static_cast<std::size_t>(s.a)][j] +
           (1 - s.share) * p[static_cast<std::size_t>(s.b)][j];
    total += e[j];
  }
  for (double& x : e) x /= total;
  return e;
}

SampleCall decide(const std::vector<int>& lengths, const SampleView& v, const Ranked& two,
                  const CallSettings& settings) {
  SampleCall call;
  call.depth = v.depth;
  if (v.depth == 0) {
    call.flags = kLowDepth;
    return call;
  }
  const Scored& best = two.best;
  call.allele1 = lengths[static_cast<std::size_t>(v.length_index(best.a))];
  call.allele2 = lengths[static_cast<std::size_t>(v.length_index(best.b))];
  const int ia = v.candidate_seen[static_cast<std::size_t>(best.a)];
  const int ib = v.candidate_seen[static_cast<std::size_t>(best.b)];
  call.reads1 = static_cast<std::int64_t>(v.reads_at(best.a));
  call.reads2 = static_cast<std::int64_t>(v.reads_at(best.b));
  call.share = best.share;
  call.quality =
      std::isfinite(two.second.log_likelihood)
          ? std::min(kMaxQuality, kPhred * (best.log_likelihood - two.second.log_likelihood))
          : kMaxQuality;
  // Peaks the genotype does not explain: far above what the model expects there.
  const std::vector<double> e = expected_shares(v, best);
  const double strong = 0.25 * static_cast<double>(std::max(call.reads1, call.reads2));
  for (std::size_t j = 0; j < e.size(); ++j) {
    if (static_cast<int>(j) == ia || static_cast<int>(j) == ib) continue;
    const double expect = e[j] * static_cast<double>(v.depth);
    if (v.n[j] < 0.05 * static_cast<double>(v.depth) ||
        v.n[j] <= expect + 3 * std::sqrt(expect) + 2)
      continue;
    call.flags |= v.n[j] >= strong ? kManyAlleles : kUnexplainedPeaks;
  }
  if (best.a == best.b)
    for (std::size_t j = 0; j < e.size(); ++j) {
      const double expect = e[j] * static_cast<double>(v.depth);
      if (static_cast<int>(j) == ia || !v.common[j] || v.n[j] < kWeakReads ||
          v.n[j] < kWeakShare * static_cast<double>(v.depth) || v.n[j] < 3 * expect)
        continue;
      call.quality = std::min(call.quality, kDoubtfulQuality);
      call.flags |= kUnexplainedPeaks;
    }
  if (v.depth < settings.min_depth) {
    call.status = CallStatus::LowDepth;
    call.flags |= kLowDepth;
  } else if (call.flags & kManyAlleles) {
    call.status = CallStatus::ManyAlleles;
  } else if (call.quality < settings.min_quality) {
    call.status = CallStatus::LowQuality;
  } else {
    call.status = CallStatus::Called;
  }
  return call;
}

struct Sums {
  double correct = 0, minus_one = 0, minus_two = 0, plus_one = 0, background = 0;
  double total() const { return correct + minus_one + minus_two + plus_one + background; }
};

// Expected reads of each kind in one called sample, given its genotype and share.
// `weight`: the genotype's posterior chance.
void attribute(const std::vector<int>& lengths, const SampleView& v, const Scored& s, int unit,
               const ReadModel& locus_model, double weight, Sums& sums) {
  // The reads are divided by the sample's own stutter factor; the rates re-estimated from them
  // are the locus's mean.
  const ReadModel m = scaled(locus_model, kScale[s.scale]);
  const double spread =
      m.background / static_cast<double>(std::max<std::size_t>(1, lengths.size()));
  const int alleles[2] = {lengths[static_cast<std::size_t>(v.length_index(s.a))],
                          lengths[static_cast<std::size_t>(v.length_index(s.b))]};
  const double weights[2] = {s.share, 1 - s.share};
  for (std::size_t j = 0; j < v.n.size(); ++j) {
    const int length = lengths[static_cast<std::size_t>(v.seen[j])];
    Sums part;
    for (int x = 0; x < 2; ++x) {
      const double w = weights[x];
      if (w <= 0) continue;
      part.background += w * background_chance(length, alleles[x], unit, m, spread);
      if (length == alleles[x])
        part.correct += w * m.correct();
      else if (length == alleles[x] - unit)
        part.minus_one += w * m.minus_one;
      else if (length == alleles[x] - 2 * unit)
        part.minus_two += w * m.minus_two;
      else if (length == alleles[x] + unit)
        part.plus_one += w * m.plus_one;
    }
    const double f = weight * v.n[j] / part.total();
    sums.correct += f * part.correct;
    sums.minus_one += f * part.minus_one;
    sums.minus_two += f * part.minus_two;
    sums.plus_one += f * part.plus_one;
    sums.background += f * part.background;
  }
}

// `shares`: the reads on the two alleles of heterozygotes whose alleles lie clear of each
// other's stutter.
ReadModel reestimate(const ReadModel& old, const Sums& sums,
                     const std::vector<std::pair<double, double>>& shares,
                     const std::vector<double>& allele_calls, bool fixed_shares) {
  ReadModel m = old;
  // Allele frequencies from the calls, with half a call of every length seen.
  double called = 0;
  for (double c : allele_calls) called += c;
  if (called > 0) {
    m.frequency.clear();
    for (double c : allele_calls)
      m.frequency.push_back((c + 0.5) / (called + 0.5 * static_cast<double>(allele_calls.size())));
  }
  const double total = sums.total();
  if (total > 0) {
    m.minus_one = std::clamp(sums.minus_one / total, 1e-3, 0.7);
    m.minus_two = std::clamp(sums.minus_two / total, 1e-4, 0.4);
    // Slippage mostly loses units: a gained unit is taken to be at most 0.3 times as common as a
    // lost one. This also keeps a stutter-heavy locus from being read one unit short, with its
    // stutter taken for alleles and its alleles for stutter gains.
    m.plus_one = std::clamp(sums.plus_one / total, 1e-4, std::max(1e-4, 0.3 * m.minus_one));
    m.background = std::clamp(sums.background / total, 1e-4, 0.2);
    const double lost = m.minus_one + m.minus_two + m.plus_one + m.background;
    if (lost > 0.95) {
      const double f = 0.95 / lost;
      m.minus_one *= f, m.minus_two *= f, m.plus_one *= f, m.background *= f;
    }
  }
  if (!fixed_shares)
    if (const std::optional<ShareSpread> fit = fit_shares(shares))
      m.balance = fit->balance, m.concentration = fit->concentration,
      m.share_weights = fit->weights;
  return m;
}

// A called heterozygote whose alleles lie clear of each other's stutter and whose weaker allele
// has reads enough to tell it from strays: the heterozygotes the shares are learnt from. One of
// a few reads beside many would teach shares near 0 or 1, which would then make every clear
// homozygote doubtful and every few stray reads a possible allele.
bool clear_heterozygote(const SampleCall& c, int unit) {
  constexpr std::int64_t kShareReads = 7;
  return c.status == CallStatus::Called && c.allele2 - c.allele1 > 2 * unit &&
         std::min(c.reads1, c.reads2) >= kShareReads;
}

struct Round {
  LocusCalls result;
  double log_likelihood = 0;
};

// Per sample of enough reads, its reads' log-likelihood under its best genotype at each stutter
// factor, for the spread of the stutter between samples.
using ScaleFits = std::vector<std::array<double, kScales>>;

// The stutter's spread between samples that makes the samples' reads likeliest.
double fit_stutter_spread(const ScaleFits& fits) {
  double best = 0, best_ll = -std::numeric_limits<double>::infinity();
  for (double spread : kSpreads) {
    const std::array<double, kScales> w = scale_log_weights(spread);
    double ll = 0;
    for (const auto& fit : fits) {
      std::array<double, kScales> terms{};
      for (std::size_t s = 0; s < kScales; ++s) terms[s] = w[s] + fit[s];
      ll += log_sum(terms);
    }
    if (ll > best_ll + 1e-9) best_ll = ll, best = spread;
  }
  return best;
}

Round run_round(const LocusCounts& counts, const ReadModel& m, const CallSettings& settings,
                Sums* sums, std::vector<std::pair<double, double>>* shares,
                std::vector<double>* allele_calls, ScaleFits* scale_fits) {
  Round r;
  r.result.model = m;
  const ShareGrid grid(m);
  std::vector<Scored> scored;
  for (const std::vector<std::int64_t>& sample : counts.counts) {
    const SampleView v = view_sample(counts.lengths, sample, counts.unit, m);
    if (v.depth == 0) {
      r.result.calls.push_back(decide(counts.lengths, v, {}, settings));
      continue;
    }
    const auto two = best_two(v, grid, sums ? &scored : nullptr);
    const SampleCall call = decide(counts.lengths, v, two, settings);
    r.result.calls.push_back(call);
    if (v.depth < settings.min_depth) continue;
    // The stutter readings are compared by how well they explain the reads over all genotypes.
    r.log_likelihood += two.evidence;
    if (!sums) continue;
    // Every genotype lends its reads to the estimate by its posterior chance, so that an
    // uncertain sample does not pull the rates toward the reading it happens to be called by.
    for (const Scored& g : scored) {
      const double w = std::exp(g.log_likelihood - two.evidence);
      if (w < 1e-4) continue;
      attribute(counts.lengths, v, g, counts.unit, m, w, *sums);
      (*allele_calls)[static_cast<std::size_t>(v.length_index(g.a))] += w;
      (*allele_calls)[static_cast<std::size_t>(v.length_index(g.b))] += w;
    }
    std::array<double, kScales>& fit = scale_fits->emplace_back();
    for (int s = 0; s < kScales; ++s)
      fit[static_cast<std::size_t>(s)] =
          reads_likelihood(v, s, two.best.a, two.best.b, two.best.share);
    if (clear_heterozygote(call, counts.unit))
      shares->emplace_back(static_cast<double>(call.reads1), static_cast<double>(call.reads2));
  }
  return r;
}

}  // namespace

std::optional<ShareSpread> fit_shares(const std::vector<std::pair<double, double>>& shares) {
  // The mean as read, and the concentration that makes the read counts likeliest
  // (beta-binomial), which leaves out the spread that finite counts add.
  if (shares.size() < 6) return std::nullopt;
  double reads = 0, on_first = 0;
  for (const auto& [a, b] : shares) on_first += a, reads += a + b;
  ShareSpread fit;
  fit.balance = std::clamp(on_first / reads, 0.2, 0.8);
  double best = -std::numeric_limits<double>::infinity();
  for (double k : {3.0, 4.0, 6.0, 8.0, 12.0, 16.0, 24.0, 32.0, 48.0, 64.0, 96.0}) {
    const double alpha = k * fit.balance, beta = k * (1 - fit.balance);
    double ll = 0;
    for (const auto& [a, b] : shares)
      ll += log_gamma(a + alpha) + log_gamma(b + beta) - log_gamma(a + b + k) - log_gamma(alpha) -
            log_gamma(beta) + log_gamma(k);
    if (ll > best) best = ll, fit.concentration = k;
  }
  if (shares.size() < kHistogramShares) return fit;
  // The histogram by expectation-maximisation, with the beta as a prior worth a few
  // heterozygotes; each heterozygote's reads are binomial around its share.
  const std::vector<double> prior = beta_weights(fit.balance, fit.concentration);
  std::vector<double> w = prior;
  std::vector<std::array<double, kShareSteps>> log_reads(shares.size());
  for (std::size_t i = 0; i < shares.size(); ++i)
    for (int k = 0; k < kShareSteps; ++k)
      log_reads[i][static_cast<std::size_t>(k)] = shares[i].first * std::log(share_step(k)) +
                                                  shares[i].second * std::log(1 - share_step(k));
  std::vector<double> next(kShareSteps);
  for (int round = 0; round < 100; ++round) {
    for (int k = 0; k < kShareSteps; ++k)
      next[static_cast<std::size_t>(k)] = kHistogramPrior * prior[static_cast<std::size_t>(k)];
    for (const auto& row : log_reads) {
      double top = -std::numeric_limits<double>::infinity();
      for (int k = 0; k < kShareSteps; ++k)
        top = std::max(top,
                       std::log(w[static_cast<std::size_t>(k)]) + row[static_cast<std::size_t>(k)]);
      double sum = 0;
      std::array<double, kShareSteps> r{};
      for (int k = 0; k < kShareSteps; ++k)
        sum += r[static_cast<std::size_t>(k)] = std::exp(std::log(w[static_cast<std::size_t>(k)]) +
                                                         row[static_cast<std::size_t>(k)] - top);
      for (int k = 0; k < kShareSteps; ++k)
        next[static_cast<std::size_t>(k)] += r[static_cast<std::size_t>(k)] / sum;
    }
    const double total = kHistogramPrior + static_cast<double>(shares.size());
    for (int k = 0; k < kShareSteps; ++k)
      w[static_cast<std::size_t>(k)] = next[static_cast<std::size_t>(k)] / total;
  }
  fit.weights = w;
  double mean = 0, square = 0;
  for (int k = 0; k < kShareSteps; ++k) {
    mean += w[static_cast<std::size_t>(k)] * share_step(k);
    square += w[static_cast<std::size_t>(k)] * share_step(k) * share_step(k);
  }
  fit.balance = mean;
  fit.concentration = std::max(1.0, mean * (1 - mean) / std::max(1e-6, square - mean * mean) - 1);
  return fit;
}

std::vector<std::pair<double, double>> clear_heterozygotes(const LocusCalls& calls, int unit) {
  std::vector<std::pair<double, double>> out;
  for (const SampleCall& c : calls.calls)
    if (clear_heterozygote(c, unit))
      out.emplace_back(static_cast<double>(c.reads1), static_cast<double>(c.reads2));
  return out;
}

SampleCall call_sample(const std::vector<int>& lengths, const std::vector<std::int64_t>& counts,
                       int unit, const ReadModel& model, const CallSettings& settings) {
  const SampleView v = view_sample(lengths, counts, unit, model);
  if (v.depth == 0) return decide(lengths, v, {}, settings);
  return decide(lengths, v, best_two(v, ShareGrid(model)), settings);
}

LocusCalls call_locus(const LocusCounts& counts, const CallSettings& settings,
                      const ShareSpread* fixed) {
  // The estimate can settle on either reading of a stutter-heavy locus (a stutter peak taken for
  // an allele, or not), so it starts from low to high stutter and keeps the one that explains
  // the reads best.
  constexpr double kStarts[] = {0.03, 0.12, 0.3, 0.5};
  Round best;
  best.log_likelihood = -std::numeric_limits<double>::infinity();
  for (double start : kStarts) {
    ReadModel m;
    if (fixed)
      m.balance = fixed->balance, m.concentration = fixed->concentration,
      m.share_weights = fixed->weights;
    m.minus_one = start;
    m.minus_two = start / 5;
    m.plus_one = 0.02;
    for (int round = 0; round < kRounds; ++round) {
      Sums sums;
      std::vector<std::pair<double, double>> shares;
      std::vector<double> allele_calls(counts.lengths.size(), 0.0);
      ScaleFits scale_fits;
      run_round(counts, m, settings, &sums, &shares, &allele_calls, &scale_fits);
      m = reestimate(m, sums, shares, allele_calls, fixed != nullptr);
      m.stutter_spread = fit_stutter_spread(scale_fits);
    }
    Round final_round = run_round(counts, m, settings, nullptr, nullptr, nullptr, nullptr);
    if (final_round.log_likelihood > best.log_likelihood) best = std::move(final_round);
  }
  return std::move(best.result);
}

}  // namespace genotyper

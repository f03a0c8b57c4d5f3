#include "read_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace genotyper {

namespace {

constexpr int kCandidates = 6;    // alleles tried per sample: its most-read lengths
constexpr int kShareSteps = 32;   // grid over a heterozygote's share of the shorter allele
constexpr double kMaxQuality = 99;
constexpr int kRounds = 5;        // call and re-estimate
constexpr double kPhred = 10 / 2.302585092994046;  // 10 / ln 10

// Per-sample scratch: the lengths with reads, their counts and each candidate allele's chance of
// giving a read at each of them.
struct SampleView {
  std::vector<int> seen;  // indexes into the locus lengths, reads > 0
  std::vector<double> n;  // reads at each
  std::vector<int> candidates;  // indexes into seen
  std::vector<std::vector<double>> p;  // [candidate][seen]
  std::int64_t depth = 0;
};

double allele_chance(int length, int allele, int unit, const ReadModel& m, double spread) {
  double p = spread;
  if (length == allele) p += m.correct();
  else if (length == allele - unit) p += m.minus_one;
  else if (length == allele - 2 * unit) p += m.minus_two;
  else if (length == allele + unit) p += m.plus_one;
  return p;
}

SampleView view_sample(const std::vector<int>& lengths, const std::vector<std::int64_t>& counts, int unit,
                       const ReadModel& m) {
  SampleView v;
  for (std::size_t j = 0; j < counts.size(); ++j)
    if (counts[j] > 0) {
      v.seen.push_back(static_cast<int>(j));
      v.n.push_back(static_cast<double>(counts[j]));
      v.depth += counts[j];
    }
  std::vector<int> order(v.seen.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return v.n[a] > v.n[b]; });
  order.resize(std::min<std::size_t>(order.size(), kCandidates));
  std::sort(order.begin(), order.end());
  v.candidates = order;
  const double spread = m.background / static_cast<double>(std::max<std::size_t>(1, lengths.size()));
  for (int c : v.candidates) {
    std::vector<double>& row = v.p.emplace_back();
    const int allele = lengths[static_cast<std::size_t>(v.seen[static_cast<std::size_t>(c)])];
    for (int j : v.seen) row.push_back(allele_chance(lengths[static_cast<std::size_t>(j)], allele, unit, m, spread));
  }
  return v;
}

struct ShareGrid {
  double share[kShareSteps];
  double log_weight[kShareSteps];
  explicit ShareGrid(const ReadModel& m) {
    const double a = std::max(1.0, m.balance * m.concentration);
    const double b = std::max(1.0, (1 - m.balance) * m.concentration);
    double total = 0;
    double w[kShareSteps];
    for (int k = 0; k < kShareSteps; ++k) {
      share[k] = (k + 0.5) / kShareSteps;
      w[k] = std::pow(share[k], a - 1) * std::pow(1 - share[k], b - 1);
      total += w[k];
    }
    for (int k = 0; k < kShareSteps; ++k) log_weight[k] = std::log(w[k] / total);
  }
};

struct Scored {
  int a = -1, b = -1;  // candidate indexes, a <= b
  double log_likelihood = -std::numeric_limits<double>::infinity();
  double share = 1;  // posterior mean share of a (1 for a homozygote)
};

double homozygote(const SampleView& v, int a) {
  double ll = 0;
  for (std::size_t j = 0; j < v.n.size(); ++j) ll += v.n[j] * std::log(v.p[static_cast<std::size_t>(a)][j]);
  return ll;
}

// The likelihood with the share integrated out over the grid, and the share's posterior mean.
std::pair<double, double> heterozygote(const SampleView& v, int a, int b, const ShareGrid& g) {
  double terms[kShareSteps];
  double top = -std::numeric_limits<double>::infinity();
  const std::vector<double>& pa = v.p[static_cast<std::size_t>(a)];
  const std::vector<double>& pb = v.p[static_cast<std::size_t>(b)];
  for (int k = 0; k < kShareSteps; ++k) {
    const double s = g.share[k];
    double ll = g.log_weight[k];
    for (std::size_t j = 0; j < v.n.size(); ++j) ll += v.n[j] * std::log(s * pa[j] + (1 - s) * pb[j]);
    terms[k] = ll;
    top = std::max(top, ll);
  }
  double sum = 0, mean = 0;
  for (int k = 0; k < kShareSteps; ++k) {
    const double e = std::exp(terms[k] - top);
    sum += e;
    mean += e * g.share[k];
  }
  return {top + std::log(sum), mean / sum};
}

// The best and second-best genotypes of one sample.
std::pair<Scored, Scored> best_two(const SampleView& v, const ShareGrid& g) {
  Scored best, second;
  auto offer = [&](const Scored& s) {
    if (s.log_likelihood > best.log_likelihood) {
      second = best;
      best = s;
    } else if (s.log_likelihood > second.log_likelihood) {
      second = s;
    }
  };
  const int k = static_cast<int>(v.candidates.size());
  for (int a = 0; a < k; ++a) {
    offer({a, a, homozygote(v, a), 1});
    for (int b = a + 1; b < k; ++b) {
      const auto [ll, share] = heterozygote(v, a, b, g);
      offer({a, b, ll, share});
    }
  }
  return {best, second};
}

// Chance of a read at each seen length under a genotype, relative to the seen lengths.
std::vector<double> expected_shares(const SampleView& v, const Scored& s) {
  std::vector<double> e(v.n.size());
  double total = 0;
  for (std::size_t j = 0; j < e.size(); ++j) {
    e[j] = s.share * v.p[static_cast<std::size_t>(s.a)][j] + (1 - s.share) * v.p[static_cast<std::size_t>(s.b)][j];
    total += e[j];
  }
  for (double& x : e) x /= total;
  return e;
}

SampleCall decide(const std::vector<int>& lengths, const SampleView& v, const std::pair<Scored, Scored>& two,
                  const CallSettings& settings) {
  SampleCall call;
  call.depth = v.depth;
  if (v.depth == 0) {
    call.flags = kLowDepth;
    return call;
  }
  const Scored& best = two.first;
  const int ja = v.seen[static_cast<std::size_t>(v.candidates[static_cast<std::size_t>(best.a)])];
  const int jb = v.seen[static_cast<std::size_t>(v.candidates[static_cast<std::size_t>(best.b)])];
  call.allele1 = lengths[static_cast<std::size_t>(ja)];
  call.allele2 = lengths[static_cast<std::size_t>(jb)];
  const auto ia = static_cast<std::size_t>(v.candidates[static_cast<std::size_t>(best.a)]);
  const auto ib = static_cast<std::size_t>(v.candidates[static_cast<std::size_t>(best.b)]);
  call.reads1 = static_cast<std::int64_t>(v.n[ia]);
  call.reads2 = static_cast<std::int64_t>(v.n[ib]);
  call.share = best.share;
  call.quality = std::isfinite(two.second.log_likelihood)
                     ? std::min(kMaxQuality, kPhred * (best.log_likelihood - two.second.log_likelihood))
                     : kMaxQuality;
  // Peaks the genotype does not explain: far above what the model expects there.
  const std::vector<double> e = expected_shares(v, best);
  const double strong = 0.25 * static_cast<double>(std::max(call.reads1, call.reads2));
  for (std::size_t j = 0; j < e.size(); ++j) {
    if (j == ia || j == ib) continue;
    const double expect = e[j] * static_cast<double>(v.depth);
    if (v.n[j] < 0.05 * static_cast<double>(v.depth) || v.n[j] <= expect + 3 * std::sqrt(expect) + 2) continue;
    call.flags |= v.n[j] >= strong ? kManyAlleles : kUnexplainedPeaks;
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
void attribute(const std::vector<int>& lengths, const SampleView& v, const Scored& s, int unit, const ReadModel& m,
               Sums& sums) {
  const double spread = m.background / static_cast<double>(std::max<std::size_t>(1, lengths.size()));
  const int alleles[2] = {lengths[static_cast<std::size_t>(v.seen[static_cast<std::size_t>(v.candidates[static_cast<std::size_t>(s.a)])])],
                          lengths[static_cast<std::size_t>(v.seen[static_cast<std::size_t>(v.candidates[static_cast<std::size_t>(s.b)])])]};
  const double weights[2] = {s.share, 1 - s.share};
  for (std::size_t j = 0; j < v.n.size(); ++j) {
    const int length = lengths[static_cast<std::size_t>(v.seen[j])];
    Sums part;
    for (int x = 0; x < 2; ++x) {
      const double w = weights[x];
      if (w <= 0) continue;
      part.background += w * spread;
      if (length == alleles[x]) part.correct += w * m.correct();
      else if (length == alleles[x] - unit) part.minus_one += w * m.minus_one;
      else if (length == alleles[x] - 2 * unit) part.minus_two += w * m.minus_two;
      else if (length == alleles[x] + unit) part.plus_one += w * m.plus_one;
    }
    const double f = v.n[j] / part.total();
    sums.correct += f * part.correct;
    sums.minus_one += f * part.minus_one;
    sums.minus_two += f * part.minus_two;
    sums.plus_one += f * part.plus_one;
    sums.background += f * part.background;
  }
}

ReadModel reestimate(const ReadModel& old, const Sums& sums, const std::vector<std::pair<double, double>>& shares) {
  ReadModel m = old;
  const double total = sums.total();
  if (total > 0) {
    m.minus_one = std::clamp(sums.minus_one / total, 1e-3, 0.7);
    m.minus_two = std::clamp(sums.minus_two / total, 1e-4, 0.4);
    m.plus_one = std::clamp(sums.plus_one / total, 1e-4, 0.3);
    m.background = std::clamp(sums.background / total, 1e-4, 0.2);
    const double lost = m.minus_one + m.minus_two + m.plus_one + m.background;
    if (lost > 0.95) {
      const double f = 0.95 / lost;
      m.minus_one *= f, m.minus_two *= f, m.plus_one *= f, m.background *= f;
    }
  }
  // The shares of the heterozygotes: their spread less what the finite read counts add.
  if (shares.size() >= 8) {
    double mean = 0, var = 0, noise = 0;
    for (const auto& [s, n] : shares) mean += s;
    mean /= static_cast<double>(shares.size());
    for (const auto& [s, n] : shares) {
      var += (s - mean) * (s - mean);
      noise += mean * (1 - mean) / n;
    }
    var /= static_cast<double>(shares.size() - 1);
    noise /= static_cast<double>(shares.size());
    const double spread = std::max(var - noise, 0.002);
    m.balance = std::clamp(mean, 0.2, 0.8);
    m.concentration = std::clamp(m.balance * (1 - m.balance) / spread - 1, 3.0, 300.0);
  }
  return m;
}

struct Round {
  LocusCalls result;
  double log_likelihood = 0;
};

Round run_round(const LocusCounts& counts, const ReadModel& m, const CallSettings& settings, Sums* sums,
                std::vector<std::pair<double, double>>* shares) {
  Round r;
  r.result.model = m;
  const ShareGrid grid(m);
  std::vector<std::pair<SampleView, Scored>> fallback;  // best genotypes of samples deep enough
  bool any_called = false;
  for (const std::vector<std::int64_t>& sample : counts.counts) {
    const SampleView v = view_sample(counts.lengths, sample, counts.unit, m);
    if (v.depth == 0) {
      r.result.calls.push_back(decide(counts.lengths, v, {}, settings));
      continue;
    }
    const auto two = best_two(v, grid);
    const SampleCall call = decide(counts.lengths, v, two, settings);
    r.result.calls.push_back(call);
    if (v.depth >= settings.min_depth) r.log_likelihood += two.first.log_likelihood;
    if (!sums) continue;
    if (call.status == CallStatus::Called) {
      any_called = true;
      attribute(counts.lengths, v, two.first, counts.unit, m, *sums);
      if (two.first.a != two.first.b) shares->emplace_back(two.first.share, static_cast<double>(v.depth));
    } else if (v.depth >= settings.min_depth) {
      fallback.emplace_back(v, two.first);
    }
  }
  // Without a confident call the model is refined from the best genotypes of the deep samples.
  if (sums && !any_called)
    for (const auto& [v, s] : fallback) attribute(counts.lengths, v, s, counts.unit, m, *sums);
  return r;
}

}  // namespace

SampleCall call_sample(const std::vector<int>& lengths, const std::vector<std::int64_t>& counts, int unit,
                       const ReadModel& model, const CallSettings& settings) {
  const SampleView v = view_sample(lengths, counts, unit, model);
  if (v.depth == 0) return decide(lengths, v, {}, settings);
  return decide(lengths, v, best_two(v, ShareGrid(model)), settings);
}

LocusCalls call_locus(const LocusCounts& counts, const CallSettings& settings) {
  // The estimate can settle on either reading of a stutter-heavy locus (a stutter peak taken for
  // an allele, or not), so it starts from low to high stutter and keeps the one that explains
  // the reads best.
  constexpr double kStarts[] = {0.03, 0.12, 0.3, 0.5};
  Round best;
  best.log_likelihood = -std::numeric_limits<double>::infinity();
  for (double start : kStarts) {
    ReadModel m;
    m.minus_one = start;
    m.minus_two = start / 5;
    m.plus_one = 0.02;
    for (int round = 0; round < kRounds; ++round) {
      Sums sums;
      std::vector<std::pair<double, double>> shares;
      run_round(counts, m, settings, &sums, &shares);
      m = reestimate(m, sums, shares);
    }
    Round final_round = run_round(counts, m, settings, nullptr, nullptr);
    if (final_round.log_likelihood > best.log_likelihood) best = std::move(final_round);
  }
  return std::move(best.result);
}

}  // namespace genotyper

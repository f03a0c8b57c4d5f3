/*
 * Expands a seed into generator state and shapes its uniform numbers into other distributions and
 * weighted index draws. The distributions build on each other, beta on gamma and gamma on normal,
 * and all advance the same state. Changing how many numbers one of them takes shifts all later
 * draws from that Rng.
 */
#include "simulator/random.h"

#include <cmath>
#include <numbers>

namespace simulator {

std::uint64_t mix_seed(std::uint64_t seed, std::uint64_t stream) {
  std::uint64_t z = seed + 0x9e3779b97f4a7c15ULL * (stream + 1);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

Rng::Rng(std::uint64_t seed) {
  for (int i = 0; i < 4; ++i) s_[i] = mix_seed(seed, static_cast<std::uint64_t>(i));
}

double Rng::normal() {
  // Box-Muller; one of the pair is enough here.
  const double u1 = 1.0 - uniform();  // (0, 1]
  const double u2 = uniform();
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

double Rng::lognormal(double sigma) { return std::exp(sigma * normal()); }

// Subtracting from 1 gives (0, 1], so the logarithm never sees zero.
double Rng::exponential() { return -std::log(1.0 - uniform()); }

double Rng::gamma(double shape) {
  // Shapes below 1 are drawn one higher and scaled down, because the method below needs d to be
  // positive.
  if (shape < 1) return gamma(shape + 1) * std::pow(uniform(), 1 / shape);
  const double d = shape - 1.0 / 3, c = 1 / std::sqrt(9 * d);
  for (;;) {
    const double x = normal();
    double v = 1 + c * x;
    if (v <= 0) continue;
    v = v * v * v;
    const double u = uniform();
    if (u < 1 - 0.0331 * x * x * x * x || std::log(u) < 0.5 * x * x + d * (1 - v + std::log(v)))
      return d * v;
  }
}

double Rng::beta(double a, double b) {
  const double x = gamma(a), sum = x + gamma(b);
  // Very small shapes can underflow both draws to zero; the mean then replaces 0/0.
  return sum > 0 ? x / sum : a / (a + b);
}

// Weights 1 and 3 scale to 0.5 and 1.5: entry 0 keeps half its draws and passes the rest to entry
// 1, so it comes up 0.25 of the time. Without a positive total the table stays empty and must not
// be drawn from.
AliasTable::AliasTable(const std::vector<double>& weights)
    : prob_(weights.size(), 0.0), alias_(weights.size(), 0) {
  const std::size_t n = weights.size();
  double total = 0;
  for (double w : weights) total += w;
  if (n == 0 || total <= 0) {
    prob_.clear();
    alias_.clear();
    return;
  }
  std::vector<double> scaled(n);
  std::vector<std::uint32_t> small, large;
  for (std::size_t i = 0; i < n; ++i) {
    scaled[i] = weights[i] * static_cast<double>(n) / total;
    (scaled[i] < 1.0 ? small : large).push_back(static_cast<std::uint32_t>(i));
  }
  while (!small.empty() && !large.empty()) {
    const std::uint32_t s = small.back();
    small.pop_back();
    const std::uint32_t l = large.back();
    prob_[s] = scaled[s];
    alias_[s] = l;
    scaled[l] -= 1.0 - scaled[s];
    if (scaled[l] < 1.0) {
      large.pop_back();
      small.push_back(l);
    }
  }
  // What is left over differs from 1 only by rounding; an entry of weight 0 must still never
  // be drawn, so it defers to the heaviest entry.
  std::uint32_t heaviest = 0;
  for (std::size_t i = 1; i < n; ++i)
    if (weights[i] > weights[heaviest]) heaviest = static_cast<std::uint32_t>(i);
  for (std::uint32_t i : large) prob_[i] = 1.0, alias_[i] = i;
  for (std::uint32_t i : small) prob_[i] = weights[i] > 0 ? 1.0 : 0.0, alias_[i] = heaviest;
}

}  // namespace simulator

// Deterministic random numbers for the simulator: the same seed gives the same run on every
// machine and with any number of threads, so the generator and the distributions are written
// out here rather than taken from <random>, whose distributions differ between libraries.
#pragma once

#include <cstdint>
#include <vector>

namespace simulator {

// Mixes a seed and a stream number into an independent starting state (splitmix64).
std::uint64_t mix_seed(std::uint64_t seed, std::uint64_t stream);

// xoshiro256** with a few distributions.
class Rng {
 public:
  explicit Rng(std::uint64_t seed);

  std::uint64_t next() {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
  }
  // Uniform in [0, 1) with 53 random bits.
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // Uniform integer in [0, n), n > 0 (multiply-shift; the bias is below 2^-32 for small n).
  std::uint32_t below(std::uint32_t n) {
    return static_cast<std::uint32_t>(((next() >> 32) * static_cast<std::uint64_t>(n)) >> 32);
  }
  // Uniform integer in [lo, hi].
  int between(int lo, int hi) {
    return lo + static_cast<int>(below(static_cast<std::uint32_t>(hi - lo + 1)));
  }
  bool chance(double p) { return uniform() < p; }
  double normal();
  double lognormal(double sigma);  // median 1
  double exponential();            // mean 1
  double gamma(double shape);      // scale 1 (Marsaglia and Tsang)
  double beta(double a, double b);

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t s_[4];
};

// Draws an index with probability proportional to its weight in O(1) (Walker's alias method).
class AliasTable {
 public:
  AliasTable() = default;
  explicit AliasTable(const std::vector<double>& weights);
  std::uint32_t draw(Rng& rng) const {
    const std::uint32_t i = rng.below(static_cast<std::uint32_t>(prob_.size()));
    return rng.uniform() < prob_[i] ? i : alias_[i];
  }
  bool empty() const { return prob_.empty(); }

 private:
  std::vector<double> prob_;
  std::vector<std::uint32_t> alias_;
};

}  // namespace simulator

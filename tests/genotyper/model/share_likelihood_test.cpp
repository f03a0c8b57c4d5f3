// The share grid's likelihoods, with the background summed once, against the plain sum on
// random reads and chances, background lengths among them.
#include "genotyper/model/share_likelihood.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace genotyper {
namespace {

TEST(ShareLikelihood, MatchesThePlainSum) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> chance(1e-5, 0.9);
  std::uniform_int_distribution<int> reads(0, 300), lengths(1, 24), kind(0, 2);
  constexpr std::size_t kSteps = 32;
  double shares[kSteps];
  for (std::size_t k = 0; k < kSteps; ++k) shares[k] = (static_cast<double>(k) + 0.5) / kSteps;
  std::vector<std::array<double, 3>> scratch;
  for (int trial = 0; trial < 500; ++trial) {
    const auto n = static_cast<std::size_t>(lengths(rng));
    std::vector<double> r(n), a(n), b(n);
    for (std::size_t j = 0; j < n; ++j) {
      r[j] = reads(rng);
      a[j] = chance(rng);
      // A third of the lengths background (both alleles alike), a third where one allele
      // gives only background.
      const int k = kind(rng);
      b[j] = k == 0 ? a[j] : k == 1 ? 1e-4 : chance(rng);
    }
    double fast[kSteps], plain[kSteps];
    shares_likelihood(r, a, b, shares, kSteps, scratch, fast);
    shares_likelihood_plain(r, a, b, shares, kSteps, plain);
    for (std::size_t k = 0; k < kSteps; ++k)
      ASSERT_NEAR(fast[k], plain[k], 1e-9 * (1 + std::abs(plain[k]))) << trial << " " << k;
  }
  // No reads at all: every share alike.
  double out[kSteps];
  shares_likelihood({}, {}, {}, shares, kSteps, scratch, out);
  for (double x : out) EXPECT_EQ(x, 0);
}

}  // namespace
}  // namespace genotyper

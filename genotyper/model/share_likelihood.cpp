/*
 * Computes one log-likelihood per share in two ways: one sets aside the terms no share can change,
 * the other adds every term each time, so rounding may differ.
 */
#include "genotyper/model/share_likelihood.h"

#include <cmath>

namespace genotyper {

void shares_likelihood(const std::vector<double>& reads, const std::vector<double>& a,
                       const std::vector<double>& b, const double* shares, std::size_t steps,
                       std::vector<std::array<double, 3>>& scratch, double* out) {
  double same = 0;
  // Terms left from an earlier call would be counted again; clearing keeps the capacity for reuse.
  scratch.clear();
  for (std::size_t j = 0; j < reads.size(); ++j)
    if (a[j] == b[j])
      same += reads[j] * std::log(a[j]);
    else
      scratch.push_back({reads[j], a[j], b[j]});
  for (std::size_t k = 0; k < steps; ++k) {
    double ll = same;
    // With n = 10, x = 0.8, y = 0.2 and a share of 0.5 this adds 10 * ln(0.5), about -6.93.
    for (const auto& [n, x, y] : scratch) ll += n * std::log(shares[k] * x + (1 - shares[k]) * y);
    out[k] = ll;
  }
}

void shares_likelihood_plain(const std::vector<double>& reads, const std::vector<double>& a,
                             const std::vector<double>& b, const double* shares, std::size_t steps,
                             double* out) {
  for (std::size_t k = 0; k < steps; ++k) {
    double ll = 0;
    // Only the size of reads bounds j, so a and b must be at least as long.
    for (std::size_t j = 0; j < reads.size(); ++j)
      ll += reads[j] * std::log(shares[k] * a[j] + (1 - shares[k]) * b[j]);
    out[k] = ll;
  }
}

}  // namespace genotyper

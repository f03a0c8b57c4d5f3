// The log-likelihood of a sample's reads under a heterozygote, at every step of the grid of its
// shorter allele's share: the inner loop of the accurate mode's genotype scores.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace genotyper {

// reads[j] reads at length j, chance a[j] and b[j] of a read there from either allele; out[k]
// = sum over j of reads[j] * ln(shares[k] * a[j] + (1 - shares[k]) * b[j]), k < steps. The
// lengths where a and b are equal (the background) add the same at every share and are summed
// once. `scratch` holds the others.
void shares_likelihood(const std::vector<double>& reads, const std::vector<double>& a,
                       const std::vector<double>& b, const double* shares, std::size_t steps,
                       std::vector<std::array<double, 3>>& scratch, double* out);

// The plain sum, term by term: the reference of the above.
void shares_likelihood_plain(const std::vector<double>& reads, const std::vector<double>& a,
                             const std::vector<double>& b, const double* shares, std::size_t steps,
                             double* out);

}  // namespace genotyper

// Depth filtering and the genotype calls of every stack and sample.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "genotyper/records.h"

namespace genotyper {

// Count-ratio thresholds of the call rules, compared in single precision. The rules ask much
// more of a second length shorter than the most-read one than of a longer one, because PCR
// stutter makes reads one unit shorter than the true allele.
//
// Least share of the most-read count for a longer second length.
inline constexpr float longer_second_share = 0.15f;
// Share of the second count from which a third or fourth, longer length casts doubt on the
// second.
inline constexpr float doubt_share = 0.4f;
// Least share for a length one motif unit longer to take the second place.
inline constexpr float unit_longer_share = 0.7f;
// Least share of the most-read count for a shorter second length at least a unit away (three
// bases for dinucleotides).
inline constexpr float shorter_second_share = 0.6f;
// Least share of the most-read count for a shorter second length exactly two bases away.
inline constexpr float shorter_by_two_share = 0.8f;
// Share of the most-read count from which a third length longer than the most-read matters.
inline constexpr float longer_third_share = 0.2f;

// Removes the alleles with fewer than depth_threshold reads over all samples and the stacks
// left without alleles, keeping the order of the rest.
void clean_stacks(StackTable& stacks, int depth_threshold);
// One Genotype per stack, in table order, with one call per sample name.
std::vector<Genotype> define_genotypes(const StackTable& stacks, int depth_threshold,
                                       const std::vector<std::string>& sample_names);
// Sorts values into non-increasing order, applying every exchange to companion (as long).
void sort_counts(std::span<std::int64_t> values, std::span<int> companion);

}  // namespace genotyper

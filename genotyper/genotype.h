// Depth filtering, genotype calls and Genotype.txt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records.h"

// Count-ratio thresholds of the call rules.
inline constexpr float ratio[6] = {0.15f, 0.4f, 0.7f, 0.6f, 0.8f, 0.2f};

// Removes the alleles with fewer than depth_threshold reads over all samples and the stacks
// left without alleles; prints "clean stack %d\n".
void CleanStackByReadsCount(StackTable& stacks, int depth_threshold);
std::vector<Genotype> DefineGenotype(const StackTable& stacks, int depth_threshold,
                                     const std::vector<std::string>& sample_names, int nsamples);
// Sorts values[first..last] into non-increasing order, applying every exchange to companion.
void QuickSortLong(std::int64_t* values, int first, int last, int* companion);
void PrintGenotype(const std::vector<Genotype>& genotypes, int nstacks,
                   const std::vector<std::string>& sample_names, int nsamples,
                   const std::string& path);
void FreeGenotype(std::vector<Genotype>& genotypes, int nstacks);

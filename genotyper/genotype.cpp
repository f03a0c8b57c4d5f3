/*
 * Functions on stacks and genotypes outside the genotyper namespace; FreeGenotype is the one that
 * changes what it is given, emptying the caller's vector.
 */
#include "genotype.h"

void CleanStackByReadsCount(StackTable& stacks, int depth_threshold) {
  (void)stacks;
  (void)depth_threshold;
}

std::vector<Genotype> DefineGenotype(const StackTable& stacks, int depth_threshold,
                                     const std::vector<std::string>& sample_names, int nsamples) {
  (void)stacks;
  (void)depth_threshold;
  (void)sample_names;
  (void)nsamples;
  return {};
}

void QuickSortLong(std::int64_t* values, int first, int last, int* companion) {
  (void)values;
  (void)first;
  (void)last;
  (void)companion;
}

void PrintGenotype(const std::vector<Genotype>& genotypes, int nstacks,
                   const std::vector<std::string>& sample_names, int nsamples,
                   const std::string& path) {
  (void)genotypes;
  (void)nstacks;
  (void)sample_names;
  (void)nsamples;
  (void)path;
}

void FreeGenotype(std::vector<Genotype>& genotypes, int nstacks) {
  (void)nstacks;
  // Destroys the elements but leaves the vector itself usable. The vector knows its own size, so
  // nstacks plays no part, and a second call finds nothing to do.
  genotypes.clear();
}

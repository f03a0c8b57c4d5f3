// Tandora's accurate mode (--model): the stacks merged into loci, alleles measured between the
// loci's flanks and genotypes called from a model of the reads instead of the ratio rules.
// Writes Genotype.txt in its usual layout (too few reads: 0 0; no confident call: Unscored),
// Calls.tsv with the reads, quality, flags and sequences of every call, and Loci.tsv with each
// locus's flanks and estimated rates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "genotyper/model/primer_table.h"
#include "genotyper/records.h"
#include "toolkit/console.h"

namespace genotyper {

struct ModelSettings {
  std::int64_t min_depth = 50;           // -d
  double min_quality = 20;               // --min-quality
  int threads = 1;                       // -t
  const PrimerTable* primers = nullptr;  // --primers: loci by their primers
};

// False when a table had to go to standard output instead of its file (the message on the
// console).
bool write_model_calls(const HitList& hits, const Catalogue& catalogue,
                       const std::vector<std::string>& sample_names, const ModelSettings& settings,
                       const std::string& out_dir, toolkit::Console& console);

}  // namespace genotyper

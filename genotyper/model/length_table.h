// Lengths.tsv of the accurate mode: the read counts the model called from, one row per locus,
// sample and measured length with reads ("stack locus sample length reads"), in the unit of
// Calls.tsv's alleles (the amplicon's length with a primer table), so that a histogram of the
// reads shows the lengths the calls name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "genotyper/model/read_model.h"
#include "toolkit/console.h"

namespace genotyper {

struct LengthTableLocus {
  std::int64_t stack_id = 0;
  const std::string* locus = nullptr;  // the primer table's name, "." without one
  const LocusCounts* counts = nullptr;
};

// `column` maps each entry of `sample_names` to its sample in the counts, as in Calls.tsv. False
// when the table had to go to standard output instead of its file (the message on the console).
bool write_length_table(const std::vector<LengthTableLocus>& loci,
                        const std::vector<std::string>& sample_names,
                        const std::vector<std::int32_t>& column, const std::string& path,
                        toolkit::Console& console);

}  // namespace genotyper

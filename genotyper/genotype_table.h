// Genotype.txt: one line per stack and sample with the two called allele lengths.
#pragma once

#include <string>
#include <vector>

#include "genotyper/records.h"
#include "toolkit/console.h"

namespace genotyper {

// Writes the table; when the file cannot be created it goes to standard output instead (the
// message on the console) and the result is false.
bool write_genotype_table(const std::vector<Genotype>& genotypes,
                          const std::vector<std::string>& sample_names, const std::string& path,
                          toolkit::Console& console);

}  // namespace genotyper

// Genotype.txt, one line per stack and sample, and the release of the calls.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "genotype.h"
#include "output_file.h"
#include "table_text.h"

void PrintGenotype(const std::vector<Genotype>& genotypes, int nstacks,
                   const std::vector<std::string>& sample_names, int nsamples,
                   const std::string& path) {
  std::unique_ptr<OutputFile> out = OutputFile::open(path);
  if (!out) {
    std::fputs("Can not create output file, the results will output to stdout\n", stderr);
    out = OutputFile::standard_output();
  }
  out->write("stack\tsamples\tallel1\tallele2\n");
  const std::size_t stacks =
      std::min(genotypes.size(), static_cast<std::size_t>(nstacks < 0 ? 0 : nstacks));
  const std::size_t samples =
      std::min(sample_names.size(), static_cast<std::size_t>(nsamples < 0 ? 0 : nsamples));
  std::string line;
  for (std::size_t k = 0; k < stacks; ++k) {
    const Genotype& genotype = genotypes[k];
    for (std::size_t i = 0; i < samples && i < genotype.calls.size(); ++i) {
      const auto [first, second] = genotype.calls[i];
      line.clear();
      append_number(line, genotype.stack_id);
      line += '\t';
      line += sample_names[i];
      if (first == -2 || second == -2) {
        line += "\tUnscored\tUnscored\n";
      } else {
        line += '\t';
        append_number(line, first);
        line += '\t';
        append_number(line, second);
        line += '\n';
      }
      out->write(line);
    }
  }
  out->close();
}

void FreeGenotype(std::vector<Genotype>& genotypes, int nstacks) {
  (void)nstacks;
  genotypes.clear();
  genotypes.shrink_to_fit();
}

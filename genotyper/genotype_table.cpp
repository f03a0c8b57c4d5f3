/*
 * Prints the called allele pairs as tab-separated rows, stack by stack and sample by sample within
 * each, and returns whether they went to the file.
 */
#include "genotyper/genotype_table.h"

#include "genotyper/table_output.h"
#include "genotyper/table_text.h"

namespace genotyper {

bool write_genotype_table(const std::vector<Genotype>& genotypes,
                          const std::vector<std::string>& sample_names, const std::string& path,
                          toolkit::Console& console) {
  TableOutput table = open_table(
      path, "Can not create output file, the results will output to stdout", true, console);
  toolkit::OutputFile* out = table.out.get();
  out->write("stack\tsamples\tallel1\tallele2\n");
  std::string line;
  for (const Genotype& genotype : genotypes) {
    // Calls pair with names by index; the shorter list ends the loop, so two calls against three
    // names give two rows.
    for (std::size_t i = 0; i < sample_names.size() && i < genotype.calls.size(); ++i) {
      const auto [first, second] = genotype.calls[i];
      line.clear();
      append_number(line, genotype.stack_id);
      line += '\t';
      line += sample_names[i];
      // One -2 is enough to unscore both alleles: (-2, 150) prints no number.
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
  return table.to_file;
}

}  // namespace genotyper

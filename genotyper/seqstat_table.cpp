#include "seqstat_table.h"

#include <cstdio>
#include <memory>

#include "output_file.h"
#include "table_text.h"

namespace genotyper {

void OutputReadDepth(const Catalogue& catalogue, const std::vector<std::string>& sample_names,
                     const std::string& path) {
  std::unique_ptr<OutputFile> out = OutputFile::open(path);
  if (!out) {
    std::fflush(stdout);
    std::fputs("Can not create output file for Function OutputReadDepth\n", stderr);
    out = OutputFile::standard_output();
  }
  std::string line = "ID\tSEQ\t";
  for (const std::string& name : sample_names) (line += name) += '\t';
  line += '\n';
  out->write(line);
  for (const Uniq_Seq& entry : catalogue) {
    line.clear();
    ((line += entry.id) += '\t') += entry.seq;
    line += '\t';
    for (const std::string& name : sample_names) {
      const Sample_Depth* depth = entry.depth.find(name);
      append_number(line, depth ? depth->count : 0);
      line += '\t';
    }
    line += '\n';
    out->write(line);
  }
  out->close();
}

}  // namespace genotyper

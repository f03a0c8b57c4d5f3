#include "seqstat_table.h"

#include "table_output.h"
#include "table_text.h"

namespace genotyper {

bool OutputReadDepth(const Catalogue& catalogue, const std::vector<std::string>& sample_names,
                     const std::string& path) {
  TableOutput table =
      open_table(path, "Can not create output file for Function OutputReadDepth", true);
  OutputFile* out = table.out.get();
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
  return table.to_file;
}

}  // namespace genotyper

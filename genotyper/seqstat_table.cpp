/*
 * Writes one header line and then one line per catalogue entry, built in a single reused string.
 */
#include "seqstat_table.h"

#include "table_output.h"
#include "table_text.h"

namespace genotyper {

bool OutputReadDepth(const Catalogue& catalogue, const std::vector<std::string>& sample_names,
                     const std::string& path, toolkit::Console& console) {
  TableOutput table =
      open_table(path, "Can not create output file for Function OutputReadDepth", true, console);
  toolkit::OutputFile* out = table.out.get();
  std::string line = "ID\tSEQ\t";
  for (const std::string& name : sample_names) (line += name) += '\t';
  line += '\n';
  out->write(line);
  // The keys come from the same name list as the header, so the counts line up with its columns.
  const std::vector<std::int32_t> keys = sample_keys(sample_names);
  for (const Uniq_Seq& entry : catalogue) {
    line.clear();
    ((line += entry.id) += '\t') += entry.seq;
    line += '\t';
    for (std::int32_t key : keys) {
      append_number(line, entry.depth.count(key));
      line += '\t';
    }
    // The tab after the last count matches the one ending the header.
    line += '\n';
    out->write(line);
  }
  out->close();
  return table.to_file;
}

}  // namespace genotyper

/*
 * Flattens each locus's counts, held by sample and then by length, into one tab-separated row per
 * non-zero count.
 */
#include "genotyper/model/length_table.h"

#include "genotyper/table_output.h"
#include "genotyper/table_text.h"
#include "toolkit/output_file.h"

namespace genotyper {

bool write_length_table(const std::vector<LengthTableLocus>& loci,
                        const std::vector<std::string>& sample_names,
                        const std::vector<std::int32_t>& column, const std::string& path,
                        toolkit::Console& console) {
  TableOutput table = open_table(
      path, "Can not create output file, the results will output to stdout", true, console);
  toolkit::OutputFile* out = table.out.get();
  out->write("stack\tlocus\tsample\tlength\treads\n");
  std::string line;
  // Both pointers of an entry are dereferenced unchecked, so callers must replace their null
  // defaults.
  for (const LengthTableLocus& l : loci)
    for (std::size_t i = 0; i < sample_names.size(); ++i) {
      // Needs an entry in `column` for each name. A negative one wraps to a huge index, which the
      // next check skips.
      const auto s = static_cast<std::size_t>(column[i]);
      if (s >= l.counts->counts.size()) continue;
      const std::vector<std::int64_t>& reads = l.counts->counts[s];
      for (std::size_t j = 0; j < reads.size() && j < l.counts->lengths.size(); ++j) {
        // Counts {0, 7} for lengths {120, 124} give a single row, 124 with 7 reads.
        if (reads[j] == 0) continue;
        line.clear();
        append_number(line, l.stack_id);
        line += '\t' + *l.locus + '\t' + sample_names[i] + '\t';
        append_number(line, l.counts->lengths[j]);
        line += '\t';
        append_number(line, reads[j]);
        line += '\n';
        out->write(line);
      }
    }
  out->close();
  return table.to_file;
}

}  // namespace genotyper

/*
 * Writes a header and then one tab-separated line per allele of each stack, so a stack without
 * alleles leaves no line. The columns that a stack's lines share are built once and reused. The
 * sample counts are gathered in a buffer of their own, because the total printed before them is
 * known only after the last sample.
 */
#include "genotyper/depth_table.h"

#include <string>

#include "genotyper/motif_tables.h"
#include "genotyper/table_output.h"
#include "genotyper/table_text.h"

namespace genotyper {

bool write_depth_table(const StackTable& stacks, const std::vector<std::string>& sample_names,
                       const std::string& path, toolkit::Console& console) {
  const std::string message = "Can not output to file " + path + ", results will dump to stdout";
  TableOutput table = open_table(path, message.c_str(), false, console);
  toolkit::OutputFile* out = table.out.get();
  std::string line = "stack_id\tmotif\tRepeats\ttotal_counts";
  for (const std::string& name : sample_names) (line += '\t') += name;
  line += '\n';
  out->write(line);

  const std::vector<std::int32_t> keys = sample_keys(sample_names);
  std::string head;
  std::string samples;
  for (const Stack& stack : stacks) {
    // The motif as it reads in the seed's repeat, not its canonical name.
    std::string_view shown = unit_string(static_cast<int>(stack.motif.size()), 0,
                                         static_cast<int>(stack.repeat.size()), stack.repeat, 0);
    head.clear();
    append_number(head, stack.stack_id);
    head += '\t';
    head += stack.left_flank;
    head += '(';
    head += shown;
    head += ')';
    head += stack.right_flank;
    head += '\t';
    const std::size_t head_length = head.size();
    for (const Allele& allele : stack.alleles) {
      // Cuts off the previous allele's length and keeps the stack's columns with their last tab.
      head.resize(head_length);
      append_number(head, allele.length);
      head += '\t';
      samples.clear();
      // Sums only the samples named in the header: counts of 3, 0 and 5 give 8, and the 0 still
      // gets its column.
      std::int64_t total = 0;
      for (std::int32_t key : keys) {
        const std::int64_t count = allele.depth.count(key);
        total += count;
        samples += '\t';
        append_number(samples, count);
      }
      out->write(head);
      line.clear();
      append_number(line, total);
      out->write(line);
      out->write(samples);
      out->put('\n');
    }
  }
  out->close();
  return table.to_file;
}

}  // namespace genotyper

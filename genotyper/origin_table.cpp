/*
 * Sums the reads of each stack's hits by origin in a sorted map, then writes the sums as
 * tab-separated rows. The summing is finished before the output is opened, so a sequence not found
 * in the catalogue is reported before any row is written.
 */
#include "genotyper/origin_table.h"

#include <algorithm>
#include <map>

#include "genotyper/table_output.h"
#include "genotyper/table_text.h"
#include "toolkit/fatal.h"

namespace genotyper {

bool write_origin_table(const HitList& hits, const Catalogue& catalogue,
                        const std::vector<std::string>& origin_labels, const std::string& path,
                        toolkit::Console& console) {
  // Stack number -> reads by origin key (SampleCounts keeps any keys sorted).
  std::map<std::int64_t, SampleCounts> reads_of_stack;
  for (const SsrHit& hit : hits) {
    // -1 is the default stack_id, so a hit that was given no stack adds to no row.
    if (hit.stack_id == -1) continue;
    const UniqueSeq* unique = hit.entry != nullptr ? hit.entry : catalogue.find(hit.seq);
    if (unique == nullptr)
      toolkit::die(1, "ERROR in find Seq while counting origins\n" + std::string(hit.seq) + "\n");
    SampleCounts& counts = reads_of_stack[hit.stack_id];
    // Runs once per hit: a read with 3 reads of one origin and two hits in the stack adds 6.
    unique->origins.for_each([&counts](const OriginCount& c) { counts.add(c.origin, c.count); });
  }
  TableOutput table = open_table(path, "Can not create origins file", true, console);
  toolkit::OutputFile* out = table.out.get();
  out->write("stack\torigin\treads\n");
  std::string line;
  for (const auto& [stack, counts] : reads_of_stack) {
    for (const SampleCount& c : counts) {
      if (c.count == 0) continue;
      line.clear();
      append_number(line, stack);
      line += '\t';
      // at() throws for a key without a label; a key of -1 becomes a huge index and is caught too.
      line += origin_labels.at(static_cast<std::size_t>(c.sample));
      line += '\t';
      append_number(line, c.count);
      line += '\n';
      out->write(line);
    }
  }
  out->close();
  return table.to_file;
}

}  // namespace genotyper

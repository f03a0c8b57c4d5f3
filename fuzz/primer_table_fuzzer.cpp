// The primer table reader on any bytes: it accepts a table or raises TableError, and what it
// accepts has at least one locus, usable locus names that no file of the output folder itself
// takes, and nucleotide primers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "demultiplexer/table_checks.h"
#include "demultiplexer/tables.h"
#include "table_fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  demultiplexer::TableWarnings warnings;
  try {
    const LocusList loci = demultiplexer::parse_primer_table(text, "primers.txt", warnings);
    table_fuzz::require(!loci.empty());
    for (const Locus& locus : loci) {
      table_fuzz::check_path_name(locus.locus_name);
      for (const char* top_level :
           {"Assigned_Summary.txt", "loci_unassigned", "loci_unassigned.R1.fastq",
            "loci_unassigned.R2.fastq", ".sortaplex_run_in_progress"})
        table_fuzz::require(!demultiplexer::same_file_name(locus.locus_name, top_level));
      table_fuzz::check_sequence(locus.forward_primer);
      table_fuzz::check_sequence(locus.reverse_primer);
    }
  } catch (const demultiplexer::TableError&) {
  }
  return 0;
}

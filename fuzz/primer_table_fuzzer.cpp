// The primer table reader on any bytes: it accepts a table or raises TableError, and what it
// accepts has at least one locus, usable locus names and nucleotide primers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "table_checks.h"
#include "table_fuzz_checks.h"
#include "tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  demultiplexer::TableWarnings warnings;
  try {
    const LocusList loci = demultiplexer::parse_primer_table(text, "primers.txt", warnings);
    table_fuzz::require(!loci.empty());
    for (const Locus& locus : loci) {
      table_fuzz::check_path_name(locus.locus_name);
      table_fuzz::check_sequence(locus.forward_primer);
      table_fuzz::check_sequence(locus.reverse_primer);
    }
  } catch (const demultiplexer::TableError&) {
  }
  return 0;
}

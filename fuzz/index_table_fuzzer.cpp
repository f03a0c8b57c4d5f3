// The index table reader on any bytes: it accepts a table or raises TableError, and what it
// accepts holds only usable names and nucleotide sequences.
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
    table_fuzz::check_indexes(demultiplexer::parse_index_table(text, "index.txt", warnings));
  } catch (const demultiplexer::TableError&) {
  }
  return 0;
}

// What every table the readers accept must hold, whatever the input: checked by the table
// fuzzers after each accepted parse (a failed check aborts, which the fuzzer reports).
#pragma once

#include <cstdlib>
#include <string_view>

#include "demultiplexer/records.h"

namespace table_fuzz {

inline void require(bool condition) {
  if (!condition) std::abort();
}

// A name that becomes a file or directory name.
inline void check_path_name(std::string_view name) {
  require(!name.empty() && name != "." && name != ".." && name.find('/') == name.npos);
  for (char c : name) require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
}

// Upper-case nucleotide letters and IUPAC codes only.
inline void check_sequence(std::string_view seq) {
  require(!seq.empty());
  for (char c : seq) require(std::string_view("ACGTURYSWKMBDHVN").find(c) != seq.npos);
}

inline void check_indexes(const IndexList& indexes) {
  for (const Index& index : indexes) {
    check_path_name(index.index_name);
    require(index.index_name != "id" && index.index_name != "ID");
    check_sequence(index.index_seq);
  }
}

}  // namespace table_fuzz

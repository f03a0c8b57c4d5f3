// The sample table reader on any bytes, with index tables of its own: the input is the
// forward index table, the reverse index table and the sample table, separated by 0xFF bytes.
// It accepts a table or raises TableError; an accepted table names no sample "unassigned"
// and none after an index pair no sample is configured for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "demultiplexer/table_checks.h"
#include "demultiplexer/tables.h"
#include "table_fuzz_checks.h"

namespace {

// The text up to the next 0xFF byte (or the end), which is consumed.
std::string_view next_part(std::string_view& rest) {
  const std::size_t end = rest.find('\xff');
  const std::string_view part = rest.substr(0, end);
  rest = end == rest.npos ? std::string_view() : rest.substr(end + 1);
  return part;
}

bool configured(const SampleList& samples, const std::string& f, const std::string& r) {
  for (const Sample& s : samples)
    if (s.forward_index == f && s.reverse_index == r) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view forward_text = next_part(rest);
  const std::string_view reverse_text = next_part(rest);
  const std::string_view sample_text = next_part(rest);
  demultiplexer::TableWarnings warnings;
  try {
    const IndexList forward = demultiplexer::parse_index_table(forward_text, "f.txt", warnings);
    const IndexList reverse = demultiplexer::parse_index_table(reverse_text, "r.txt", warnings);
    const SampleList samples =
        demultiplexer::parse_sample_table(sample_text, "samples.txt", forward, reverse, warnings);
    for (const Sample& sample : samples) {
      table_fuzz::check_path_name(sample.sample_name);
      table_fuzz::require(!demultiplexer::same_file_name(sample.sample_name, "unassigned"));
      for (const Index& f : forward)
        for (const Index& r : reverse)
          table_fuzz::require(!demultiplexer::same_file_name(sample.sample_name,
                                                             f.index_name + "--" + r.index_name) ||
                              configured(samples, f.index_name, r.index_name));
    }
  } catch (const demultiplexer::TableError&) {
  }
  return 0;
}

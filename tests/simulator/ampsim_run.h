// Running ampsim in a test and reading what it wrote.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"
#include "toolkit/input_stream.h"

namespace ampsim_test {

// A whole file, plain or gzip.
inline std::string read_any(const std::string& path) {
  std::unique_ptr<toolkit::InputStream> in = toolkit::InputStream::open(path);
  // A path that can't be opened gives an empty string, so callers see missing content, not an
  // error.
  if (!in) return {};
  std::string out;
  for (int c = in->get(); c != toolkit::InputStream::end_of_input; c = in->get())
    out.push_back(static_cast<char>(c));
  return out;
}

using test_support::split;

// Rows of a tab-separated table with a header line, as column name -> value.
inline std::vector<std::map<std::string, std::string>> read_table(const std::string& path) {
  std::vector<std::string> lines = split(read_any(path), '\n');
  std::vector<std::map<std::string, std::string>> rows;
  if (lines.empty()) return rows;
  const std::vector<std::string> header = split(lines[0], '\t');
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = split(lines[i], '\t');
    std::map<std::string, std::string> row;
    // A row shorter than the header gets no entry for its missing columns: three columns and two
    // fields leave two keys. Reading an absent column with at() then throws, and size() tells a
    // full row from a short one.
    for (std::size_t k = 0; k < header.size() && k < fields.size(); ++k) row[header[k]] = fields[k];
    rows.push_back(row);
  }
  return rows;
}

struct FastqRecord {
  std::string header, seq, qual;
};

inline std::vector<FastqRecord> read_fastq(const std::string& path) {
  const std::vector<std::string> lines = split(read_any(path), '\n');
  std::vector<FastqRecord> records;
  // The bound drops an incomplete last record: nine lines give two records. The third line of each
  // record is skipped unchecked.
  for (std::size_t i = 0; i + 3 < lines.size(); i += 4)
    records.push_back({lines[i], lines[i + 1], lines[i + 3]});
  return records;
}

// Puts the program and its output folder in front of the test's own options; args is taken by
// value, so the caller's list stays unchanged.
inline test_support::RunResult ampsim(const std::string& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {AMPSIM_BIN, "-o", dir});
  return test_support::run(args);
}

}  // namespace ampsim_test

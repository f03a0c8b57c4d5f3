// Assigned_Summary.txt written row by row as the pairs come: one row per pair (ID, forward
// index, reverse index, sample, locus), then the line of totals.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "demultiplexer/records.h"
#include "demultiplexer/summary.h"
#include "toolkit/console.h"
#include "toolkit/output_file.h"

namespace demultiplexer {

// Opens the summary file for writing, replacing an earlier one and refusing a symbolic link;
// null after "Can not output Summary to file" with the file and the system error on standard
// error.
std::unique_ptr<toolkit::OutputFile> open_summary(const std::string& path,
                                                  toolkit::Console& console);

class SummaryTable {
 public:
  // Into the file at `path` (a symbolic link there is refused), replacing an earlier one. When
  // it cannot be created, "Can not output Summary to file" is printed on standard error with
  // the file and the system error, and the rows are kept in a temporary file until
  // copy_to_standard_output().
  SummaryTable(const std::string& path, toolkit::Console& console);
  ~SummaryTable();
  SummaryTable(const SummaryTable&) = delete;
  SummaryTable& operator=(const SummaryTable&) = delete;

  // Appends rows made by SummaryRows::append(), with the pairs `counts` counted for them.
  void add(std::string_view rows, const SummaryRows& counts);
  // Writes the totals and closes the file.
  void finish();
  // Whether the rows went to a temporary file instead of the summary file.
  bool fell_back() const { return spool_ != nullptr; }
  // Copies the finished table to the console's standard output (only when it fell back).
  void copy_to_standard_output();

 private:
  void write(std::string_view text);
  toolkit::Console& console_;
  std::unique_ptr<toolkit::OutputFile> file_;
  std::FILE* spool_ = nullptr;
  SummaryRows rows_;
};

}  // namespace demultiplexer

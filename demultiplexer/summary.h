// Assigned_Summary.txt: the assignment of every pair and the totals.
#pragma once

#include <string>

#include "demultiplexer/records.h"
#include "toolkit/output_file.h"

namespace demultiplexer {

// The rows of the table and the counts behind its line of totals.
class SummaryRows {
 public:
  // Appends the row of one pair (read ID, forward index, reverse index, sample and locus names,
  // empty where unassigned) to `rows`; the pair is counted.
  void append(const ReadPair& pair, std::string& rows);
  // Counts the pairs `other` has counted too.
  void add(const SummaryRows& other);
  // Forgets the pairs counted so far.
  void clear() { *this = SummaryRows(); }
  // The line of totals of the pairs formatted so far.
  std::string totals() const;

 private:
  long total_ = 0;
  long with_sample_ = 0;
  long with_forward_ = 0;
  long with_reverse_ = 0;
  long with_locus_ = 0;
};

// One row per pair in list order, then the line of totals.
void write_summary(const PairList& pairs, toolkit::OutputFile& out);

}  // namespace demultiplexer

/*
 * Formats read pairs as tab-separated rows and counts, on the way, how many carry a sample, a
 * locus and each index. write_summary() drives this for a whole list with one row buffer. Rows can
 * also be made by several SummaryRows objects and their counts merged with add(), since each count
 * is a plain sum.
 */
#include "demultiplexer/summary.h"

#include <cstdio>
#include <string_view>

namespace demultiplexer {

namespace {

template <class Record, class Member>
std::string_view name_of(const Record* record, Member member) {
  return record ? std::string_view(record->*member) : std::string_view();
}

}  // namespace

void SummaryRows::append(const ReadPair& pair, std::string& rows) {
  const std::string_view forward = name_of(pair.forward_index, &Index::index_name);
  const std::string_view reverse = name_of(pair.reverse_index, &Index::index_name);
  const std::string_view sample = name_of(pair.sample, &Sample::sample_name);
  const std::string_view locus = name_of(pair.locus, &Locus::locus_name);
  rows.append(pair.read_id);
  rows.append(1, '\t').append(forward).append(1, '\t').append(reverse);
  rows.append(1, '\t').append(sample).append(1, '\t').append(locus).append(1, '\n');
  ++total_;
  // A missing record and a record with an empty name both give an empty view, so neither is
  // counted; the comparison adds 0 or 1.
  with_sample_ += !sample.empty();
  with_forward_ += !forward.empty();
  with_reverse_ += !reverse.empty();
  with_locus_ += !locus.empty();
}

void SummaryRows::add(const SummaryRows& other) {
  total_ += other.total_;
  with_sample_ += other.with_sample_;
  with_forward_ += other.with_forward_;
  with_reverse_ += other.with_reverse_;
  with_locus_ += other.with_locus_;
}

std::string SummaryRows::totals() const {
  const char* format =
      "total PE reads:%ld\tsample assigned:%ld\tforward index assigned:%ld\treverse index "
      "assigned:%ld locus assigned:%ld\n";
  // This call only measures. The length it returns leaves out the closing NUL, so a line of 120
  // characters gets a string of 121 for the second call, and pop_back() then drops the NUL.
  const int n = std::snprintf(nullptr, 0, format, total_, with_sample_, with_forward_,
                              with_reverse_, with_locus_);
  std::string line(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(line.data(), line.size(), format, total_, with_sample_, with_forward_,
                with_reverse_, with_locus_);
  line.pop_back();
  return line;
}

void write_summary(const PairList& pairs, toolkit::OutputFile& out) {
  SummaryRows rows;
  std::string row;
  for (const ReadPair& pair : pairs) {
    // append() adds to the end of the string, so without this each write would repeat the earlier
    // rows.
    row.clear();
    rows.append(pair, row);
    out.write(row);
  }
  out.write(rows.totals());
}

}  // namespace demultiplexer

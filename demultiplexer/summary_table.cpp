#include "summary_table.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "fatal.h"

namespace demultiplexer {

namespace {

std::string_view name_or_empty(const std::string* name) {
  return name ? std::string_view(*name) : std::string_view();
}

[[noreturn]] void spool_failed(int error) {
  dief(1, "Can not write the summary to a temporary file: %s\n", std::strerror(error));
}

}  // namespace

SummaryTable::SummaryTable(const std::string& path) : file_(OutputFile::open(path)) {
  if (file_) return;
  std::fflush(stdout);
  std::fputs("Can not output Summary to file\n", stderr);
  spool_ = std::tmpfile();
  if (!spool_) spool_failed(errno);
}

SummaryTable::~SummaryTable() {
  if (spool_) std::fclose(spool_);
}

void SummaryTable::write(std::string_view text) {
  if (file_) {
    file_->write(text);
  } else if (std::fwrite(text.data(), 1, text.size(), spool_) != text.size()) {
    spool_failed(errno);
  }
}

void SummaryTable::add(const PE_Read& pair) {
  const std::string_view forward =
      name_or_empty(pair.forward_index ? &pair.forward_index->index_name : nullptr);
  const std::string_view reverse =
      name_or_empty(pair.reverse_index ? &pair.reverse_index->index_name : nullptr);
  const std::string_view sample =
      name_or_empty(pair.sample ? &pair.sample->sample_name : nullptr);
  const std::string_view locus = name_or_empty(pair.locus ? &pair.locus->locus_name : nullptr);
  row_.assign(pair.read_id);
  row_.append(1, '\t').append(forward).append(1, '\t').append(reverse);
  row_.append(1, '\t').append(sample).append(1, '\t').append(locus).append(1, '\n');
  write(row_);
  ++total_;
  with_sample_ += !sample.empty();
  with_forward_ += !forward.empty();
  with_reverse_ += !reverse.empty();
  with_locus_ += !locus.empty();
}

void SummaryTable::finish() {
  char totals[256];
  const int n = std::snprintf(
      totals, sizeof totals,
      "total PE reads:%ld\tsample assigned:%ld\tforward index assigned:%ld\treverse index "
      "assigned:%ld locus assigned:%ld\n",
      total_, with_sample_, with_forward_, with_reverse_, with_locus_);
  write(std::string_view(totals, static_cast<std::size_t>(n)));
  if (file_) file_->close();
  if (spool_ && std::fflush(spool_) != 0) spool_failed(errno);
}

void SummaryTable::copy_to_standard_output() {
  if (!spool_) return;
  std::fflush(stdout);
  std::rewind(spool_);
  char block[1 << 16];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, spool_)) > 0;)
    if (std::fwrite(block, 1, n, stdout) != n) break;  // the driver checks standard output
  if (std::ferror(spool_)) spool_failed(errno);
}

}  // namespace demultiplexer

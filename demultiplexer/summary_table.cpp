/*
 * Sends the summary rows to the summary file or, when that cannot be opened, to a temporary file;
 * after construction exactly one of file_ and spool_ is set. add() sums the counts and passes the
 * rows on, and finish() writes the totals from those sums. copy_to_standard_output() belongs after
 * finish(), or the line of totals is absent from the copy.
 */
#include "demultiplexer/summary_table.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "demultiplexer/output_tree.h"
#include "toolkit/fatal.h"

namespace demultiplexer {

namespace {

[[noreturn]] void spool_failed(int error) {
  toolkit::dief(1, "Can not write the summary to a temporary file: %s\n", std::strerror(error));
}

}  // namespace

std::unique_ptr<toolkit::OutputFile> open_summary(const std::string& path,
                                                  toolkit::Console& console) {
  using toolkit::OutputFile;
  std::unique_ptr<OutputFile> file =
      OutputFile::open(path, OutputFile::Mode::Truncate, output_links);
  if (!file) {
    // Saved first, because flushing the console may change errno.
    const int error = errno;
    console.flush();
    console.errf("Can not output Summary to file %s: %s\n", path.c_str(),
                 OutputFile::open_error_text(error, output_links).c_str());
  }
  return file;
}

SummaryTable::SummaryTable(const std::string& path, toolkit::Console& console)
    : console_(console), file_(open_summary(path, console)) {
  if (file_) return;
  spool_ = std::tmpfile();
  if (!spool_) spool_failed(errno);
}

SummaryTable::~SummaryTable() {
  // Closing a tmpfile() stream also deletes its file.
  if (spool_) std::fclose(spool_);
}

void SummaryTable::write(std::string_view text) {
  if (file_) {
    file_->write(text);
  } else if (std::fwrite(text.data(), 1, text.size(), spool_) != text.size()) {
    spool_failed(errno);
  }
}

void SummaryTable::add(std::string_view rows, const SummaryRows& counts) {
  rows_.add(counts);
  write(rows);
}

void SummaryTable::finish() {
  write(rows_.totals());
  if (file_) file_->close();
  // fwrite() may have done no more than fill the stream's buffer, so a full disk can first show
  // here.
  if (spool_ && std::fflush(spool_) != 0) spool_failed(errno);
}

void SummaryTable::copy_to_standard_output() {
  if (!spool_) return;
  std::rewind(spool_);
  char block[1 << 16];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, spool_)) > 0;)
    console_.out(std::string_view(block, n));  // the driver checks standard output
  // fread() returns 0 both at the end of the file and on an error; this tells them apart.
  if (std::ferror(spool_)) spool_failed(errno);
}

}  // namespace demultiplexer

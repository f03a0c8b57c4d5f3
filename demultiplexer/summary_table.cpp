#include "summary_table.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "fatal.h"

namespace demultiplexer {

namespace {

[[noreturn]] void spool_failed(int error) {
  dief(1, "Can not write the summary to a temporary file: %s\n", std::strerror(error));
}

}  // namespace

std::unique_ptr<OutputFile> open_summary(const std::string& path) {
  struct stat st {};
  std::unique_ptr<OutputFile> file;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    errno = ELOOP;
  else
    file = OutputFile::open(path);
  if (!file) {
    const int error = errno;
    std::fflush(stdout);
    std::fprintf(stderr, "Can not output Summary to file %s: %s\n", path.c_str(),
                 std::strerror(error));
  }
  return file;
}

SummaryTable::SummaryTable(const std::string& path) : file_(open_summary(path)) {
  if (file_) return;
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
  rows_.format(pair, row_);
  write(row_);
}

void SummaryTable::finish() {
  write(rows_.totals());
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

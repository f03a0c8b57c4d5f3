/*
 * Guards an output folder with a marker file that exists while a run writes there. An existing
 * mark ends the process, whether found by the early check or when the constructor tries to create
 * its own. Removal happens only through clear, as there is no destructor to do it, so a run that
 * stops before that call leaves the mark behind.
 */
#include "demultiplexer/run_mark.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "toolkit/fatal.h"

namespace demultiplexer {

namespace {

constexpr const char* mark_name = ".sortaplex_run_in_progress";

[[noreturn]] void refuse(const std::string& out_dir, const std::string& mark) {
  toolkit::dief(
      1,
      "%s holds %s: an earlier Sortaplex run into this folder did not finish (it was stopped "
      "or failed while writing, or it is still running), so its FASTQ files may be incomplete "
      "or end inside a record. Remove that run's output files from %s (or use another output "
      "folder), delete %s, and run again.\n",
      out_dir.c_str(), mark.c_str(), out_dir.c_str(), mark.c_str());
}

}  // namespace

std::string RunMark::path_in(const std::string& out_dir) { return out_dir + "/" + mark_name; }

void RunMark::refuse_if_present(const std::string& out_dir) {
  struct stat st {};
  const std::string mark = path_in(out_dir);
  // lstat examines the name itself, so a symbolic link counts as a mark even when its target does
  // not exist.
  if (lstat(mark.c_str(), &st) == 0) refuse(out_dir, mark);
}

RunMark::RunMark(const std::string& out_dir) : path_(path_in(out_dir)) {
  // O_EXCL makes the test and the creation one step: of two runs starting together, one creates
  // the mark and the other gets EEXIST.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) refuse(out_dir, path_);
    // made_ stays false here, so clear will not try to remove a file this run did not make.
    return;
  }
  const std::string text = "Sortaplex run in progress, process " + std::to_string(getpid()) + "\n";
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!written) {
    const int error = errno;
    ::unlink(path_.c_str());
    toolkit::dief(1, "Can not write output file %s: %s\n", path_.c_str(), std::strerror(error));
  }
  made_ = true;
}

void RunMark::clear() {
  if (made_ && ::unlink(path_.c_str()) != 0)
    toolkit::dief(1, "Can not remove %s: %s\n", path_.c_str(), std::strerror(errno));
  made_ = false;
}

}  // namespace demultiplexer

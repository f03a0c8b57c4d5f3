/*
 * Ends the run when one of its inputs is the same file as an output already on disk, compared by
 * device and inode so that another spelling of the path or a hard link makes no difference. The
 * inputs' identities are taken first; then the fixed files at the top of the output folder and the
 * FASTQ files in each locus directory are held against them. Outputs that do not exist yet are
 * passed over.
 */
#include "demultiplexer/inputs_among_outputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "demultiplexer/output_tree.h"
#include "demultiplexer/run_mark.h"
#include "toolkit/fatal.h"

namespace demultiplexer {

namespace {

struct Input {
  char option;
  const std::string* path;
  dev_t device = 0;
  ino_t inode = 0;
};

// The input that is the file `st` describes, or null.
const Input* input_at(const std::vector<Input>& inputs, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return nullptr;
  for (const Input& input : inputs)
    if (input.device == st.st_dev && input.inode == st.st_ino) return &input;
  return nullptr;
}

[[noreturn]] void refuse(const Input& input, const std::string& output, const Settings& s) {
  toolkit::dief(1,
                "-%c %s is %s, a file this run writes into the output folder %s; move the input "
                "out of the way or use another output folder\n",
                input.option, input.path->c_str(), output.c_str(), s.out_dir.c_str());
}

// With gzip, S1.R1.fastq.gz counts and S1.R1.fastq does not; a bare .R1.fastq never counts, as
// something must stand before the ending.
bool is_fastq_name(std::string_view name, bool gzip) {
  for (const char* side : {"R1", "R2"}) {
    const std::string ending = std::string(".") + side + (gzip ? ".fastq.gz" : ".fastq");
    if (name.size() > ending.size() && name.ends_with(ending)) return true;
  }
  return false;
}

// The FASTQ files already in a locus directory (a link there is never written through).
void check_locus_directory(const std::vector<Input>& inputs, const std::string& dir,
                           const Settings& s) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  // On success the stream owns fd and closedir closes it; only on failure must fd be closed by
  // hand.
  DIR* entries = ::fdopendir(fd);
  if (!entries) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(entries)) {
    struct stat st {};
    if (!is_fastq_name(entry->d_name, s.gzip_output) ||
        ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    if (const Input* input = input_at(inputs, st)) {
      // Built before closedir, since the entry's name lives in the stream's memory.
      const std::string output = dir + "/" + entry->d_name;
      ::closedir(entries);
      refuse(*input, output, s);
    }
  }
  ::closedir(entries);
}

}  // namespace

void refuse_inputs_among_outputs(const Settings& s, const LocusList& loci) {
  std::vector<Input> inputs = {{'f', &s.forward_index_file},
                               {'r', &s.reverse_index_file},
                               {'1', &s.r1_file},
                               {'2', &s.r2_file},
                               {'c', &s.sample_file},
                               {'p', &s.primer_file}};
  for (Input& input : inputs) {
    struct stat st {};
    // Follows links, so a linked input is known by its target; one whose stat fails, as with an
    // empty path, keeps its zeros.
    if (::stat(input.path->c_str(), &st) != 0) continue;
    input.device = st.st_dev;
    input.inode = st.st_ino;
  }
  const std::string unassigned = s.out_dir + "/loci_unassigned";
  const std::string top[] = {s.out_dir + "/Assigned_Summary.txt", RunMark::path_in(s.out_dir),
                             r1_path(unassigned, s.gzip_output),
                             r2_path(unassigned, s.gzip_output)};
  for (const std::string& output : top) {
    struct stat st {};
    // Does not follow links: a link in an output's place is no regular file, so input_at passes
    // over it even when it leads to an input.
    if (::lstat(output.c_str(), &st) != 0) continue;
    if (const Input* input = input_at(inputs, st)) refuse(*input, output, s);
  }
  for (const Locus& locus : loci)
    check_locus_directory(inputs, s.out_dir + "/" + locus.locus_name, s);
}

}  // namespace demultiplexer

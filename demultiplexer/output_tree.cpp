#include "demultiplexer/output_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "toolkit/fatal.h"
#include "toolkit/output_file.h"
#include "toolkit/parallel.h"

namespace demultiplexer {

std::string r1_path(const std::string& stem, bool gzip) {
  return stem + (gzip ? ".R1.fastq.gz" : ".R1.fastq");
}
std::string r2_path(const std::string& stem, bool gzip) {
  return stem + (gzip ? ".R2.fastq.gz" : ".R2.fastq");
}

namespace {

// Creating and writing files stops getting faster beyond a few threads; the cap also keeps the
// number of open files small (at most two per thread).
constexpr int max_output_threads = 8;

// Pairs grouped by output file pair: stems in order of first use, and for each stem the
// indexes of its pairs in list order.
struct Groups {
  std::vector<std::string> stems;
  std::vector<std::size_t> first_pair;  // the first pair of each group
  std::vector<std::size_t> begin;       // group g's pairs are order[begin[g] .. begin[g + 1])
  std::vector<std::size_t> order;
};

Groups group_pairs(const PairList& pairs, const std::string& out_dir) {
  Groups groups;
  std::unordered_map<std::string, std::size_t> group_of_stem;
  std::vector<std::size_t> group_of_pair(pairs.size());
  std::string stem;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    output_stem(pairs[i], out_dir, stem);
    auto found = group_of_stem.find(stem);
    if (found == group_of_stem.end()) {
      found = group_of_stem.emplace(stem, groups.stems.size()).first;
      groups.stems.push_back(stem);
      groups.first_pair.push_back(i);
    }
    group_of_pair[i] = found->second;
  }
  // Counting sort of the pair indexes by group; stable, so each group keeps list order.
  std::size_t count = groups.stems.size();
  groups.begin.assign(count + 1, 0);
  for (std::size_t g : group_of_pair) ++groups.begin[g + 1];
  for (std::size_t g = 0; g < count; ++g) groups.begin[g + 1] += groups.begin[g];
  std::vector<std::size_t> next(groups.begin.begin(), groups.begin.end() - 1);
  groups.order.resize(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) groups.order[next[group_of_pair[i]]++] = i;
  return groups;
}

// Runs work(g) for every group number g below `count` on up to `threads` threads (the calling
// thread included); each number is taken by one thread.
template <class Work>
void for_each_group(std::size_t count, int threads, const Work& work) {
  try {
    toolkit::parallel_for(count, threads, 1, [&](std::size_t begin, std::size_t end, std::size_t) {
      for (std::size_t g = begin; g < end; ++g) work(g);
    });
  } catch (const std::system_error& e) {
    toolkit::dief(1, "Can not start output threads: %s\n", e.what());
  }
}

// Writes the records of group g whose pairs come before `stop`, in list order, in one open of
// each of its two files.
void write_group(const Groups& groups, std::size_t g, const PairList& pairs, std::size_t stop,
                 bool uniform) {
  std::size_t from = groups.begin[g];
  std::size_t to = groups.begin[g + 1];
  std::string path1 = r1_path(groups.stems[g]);
  std::string path2 = r2_path(groups.stems[g]);
  using toolkit::OutputFile;
  std::unique_ptr<OutputFile> r1 = OutputFile::open(path1, OutputFile::Mode::Append, output_links);
  std::unique_ptr<OutputFile> r2 = OutputFile::open(path2, OutputFile::Mode::Append, output_links);
  if (!r1 || !r2) {
    int error = errno;
    toolkit::dief(1, "Can not open output file %s again for writing: %s\n",
                  (r1 ? path2 : path1).c_str(), std::strerror(error));
  }
  for (std::size_t k = from; k < to && groups.order[k] < stop; ++k) {
    const ReadPair& pair = pairs[groups.order[k]];
    if (uniform && pair.orientation == Orientation::None) continue;
    bool exchange = uniform && pair.orientation == Orientation::RF;
    write_record(*r1, pair.read_id, exchange ? pair.r2 : pair.r1);
    write_record(*r2, pair.read_id, exchange ? pair.r1 : pair.r2);
  }
  r1->close();
  r2->close();
}

}  // namespace

namespace {

// An empty gzip member: a gzip file made for pairs that add no records (-D) is still one.
constexpr unsigned char empty_gzip_member[] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 0xff,
                                               3,    0,    0, 0, 0, 0, 0, 0, 0, 0};

// Opens `path` as an append would (creating it when missing) and closes it again, refusing a
// symbolic link there; `created` tells whether this call made the file, which for gzip output
// then holds an empty member. False with errno set when it cannot be opened or written.
bool touch(const std::string& path, bool gzip, bool& created) {
  created = false;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  created = fd >= 0;
  if (created && gzip &&
      ::write(fd, empty_gzip_member, sizeof empty_gzip_member) !=
          static_cast<ssize_t>(sizeof empty_gzip_member)) {
    const int error = errno == 0 ? ENOSPC : errno;
    ::close(fd);
    errno = error;
    return false;
  }
  if (fd < 0 && errno == EEXIST)
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

FilePairOpen open_file_pair(const std::string& stem, const std::string& out_dir, bool with_r2,
                            bool gzip) {
  FilePairOpen result;
  // A locus directory that is a symbolic link would take the files out of the folder.
  const std::string dir = stem.substr(0, stem.rfind('/'));
  struct stat st {};
  if (dir != out_dir && lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    result.failed_path = dir;
    result.error = ELOOP;
    return result;
  }
  const std::string paths[2] = {r1_path(stem, gzip), r2_path(stem, gzip)};
  bool opened[2] = {false, !with_r2};
  int errors[2] = {0, 0};
  for (int side = 0; side < (with_r2 ? 2 : 1); ++side) {
    opened[side] = touch(paths[side], gzip, result.created[side]);
    if (!opened[side]) errors[side] = errno;
    // A locus directory that could not be made leaves only "no such file"; making it again
    // gives the real reason (a read-only folder, no permission), or the directory.
    if (!opened[side] && errors[side] == ENOENT && dir != out_dir) {
      if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        errors[side] = errno;
      } else {
        opened[side] = touch(paths[side], gzip, result.created[side]);
        if (!opened[side]) errors[side] = errno;
      }
    }
  }
  result.opened = opened[0] && opened[1];
  result.existed =
      (opened[0] && !result.created[0]) || (with_r2 && opened[1] && !result.created[1]);
  if (!result.opened) {
    const int side = opened[0] ? 1 : 0;
    result.failed_path = paths[side];
    result.error = errors[side];
  }
  return result;
}

void report_create_failure(const FilePairOpen& open, toolkit::Console& console) {
  console.flush();
  console.errf("Can not create output file %s: %s\n", open.failed_path.c_str(),
               toolkit::OutputFile::open_error_text(open.error, output_links).c_str());
}

void warn_appending(const std::string& out_dir, toolkit::Console& console) {
  console.flush();
  console.errf(
      "warning: %s already holds output files of the same names; the reads of this run are "
      "appended to them\n",
      out_dir.c_str());
}

void output_stem(const ReadPair& pair, const std::string& out_dir, std::string& stem) {
  stem.assign(out_dir);
  stem.push_back('/');
  if (pair.locus == nullptr) {
    stem.append("loci_unassigned");
    return;
  }
  stem.append(pair.locus->locus_name);
  stem.push_back('/');
  if (pair.forward_index == nullptr || pair.reverse_index == nullptr) {
    stem.append("unassigned");
  } else if (pair.sample != nullptr && !pair.sample->sample_name.empty()) {
    stem.append(pair.sample->sample_name);
  } else {
    stem.append(pair.forward_index->index_name);
    stem.append("--");
    stem.append(pair.reverse_index->index_name);
  }
}

void write_record(toolkit::OutputFile& out, const std::string& id, const ReadText& read) {
  out.write(id);
  out.put('\n');
  out.write(read.sequence());
  out.write("\n+\n");
  out.write(read.quality());
  out.put('\n');
}

namespace {

void append_record(std::string& out, const std::string& id, const ReadText& read) {
  const std::string_view seq = read.sequence();
  const std::string_view qual = read.quality();
  out.append(id).append(1, '\n').append(seq).append("\n+\n").append(qual).append(1, '\n');
}

}  // namespace

std::size_t append_pair_records(const ReadPair& pair, bool uniform, std::string& out,
                                bool single_end) {
  if (uniform && pair.orientation == Orientation::None) return 0;
  const std::size_t start = out.size();
  if (single_end) {
    if (uniform && pair.orientation == Orientation::RF) return 0;
    append_record(out, pair.read_id, pair.r1);
    return out.size() - start;
  }
  const bool exchange = uniform && pair.orientation == Orientation::RF;
  append_record(out, pair.read_id, exchange ? pair.r2 : pair.r1);
  const std::size_t first = out.size() - start;
  append_record(out, pair.read_id, exchange ? pair.r1 : pair.r2);
  return first;
}

void create_output_dir(const LocusList& loci, const std::string& out_dir) {
  std::string path;
  for (const Locus& locus : loci) {
    path.assign(out_dir).append("/").append(locus.locus_name);
    mkdir(path.c_str(), 0777);
  }
}

bool write_pairs(const PairList& pairs, const std::string& out_dir, bool uniform, int threads,
                 toolkit::Console& console) {
  Groups groups = group_pairs(pairs, out_dir);
  const std::size_t count = groups.stems.size();
  threads = std::clamp(threads, 1, max_output_threads);

  // First every file is opened once as an append would, creating the missing ones.
  std::vector<FilePairOpen> touched(count);
  for_each_group(count, threads,
                 [&](std::size_t g) { touched[g] = open_file_pair(groups.stems[g], out_dir); });

  // Groups are numbered in the order their first pairs stand in the list. When the files of
  // group g cannot be opened, the pairs from g's first pair on are not written, and the files
  // of later groups must not exist unless they did before.
  std::size_t failed = 0;
  while (failed < count && touched[failed].opened) ++failed;
  std::size_t stop = pairs.size();
  for (std::size_t g = 0; g < count && g <= failed; ++g) {
    if (touched[g].existed) {
      warn_appending(out_dir, console);
      break;
    }
  }
  if (failed < count) {
    report_create_failure(touched[failed], console);
    stop = groups.first_pair[failed];
    for (std::size_t g = failed + 1; g < count; ++g) {
      if (touched[g].created[0]) ::unlink(r1_path(groups.stems[g]).c_str());
      if (touched[g].created[1]) ::unlink(r2_path(groups.stems[g]).c_str());
    }
  }

  // Then each file is written in one open, its pairs in list order.
  for_each_group(failed, threads,
                 [&](std::size_t g) { write_group(groups, g, pairs, stop, uniform); });
  return failed == count;
}

}  // namespace demultiplexer

/*
 * Turns the text of the sample list into SampleFile entries and derives names and labels from
 * them. load_sample_list opens the path and hands the stream to read_sample_list, which splits and
 * checks one line at a time: a wrong field count only skips the line, while a NUL byte or an
 * unreadable FASTQ file ends the run. With origins the accepted lines finally pass through
 * group_samples, which reorders them. The name and label helpers work on the finished vector.
 */
#include "genotyper/sample_list.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <unistd.h>

#include "toolkit/fatal.h"
#include "toolkit/input_stream.h"
#include "toolkit/text.h"

namespace genotyper {

namespace {

// The lines of each sample together, samples in the order of their first lines, each sample's
// lines in list order; a path listed twice for one name stops the run.
std::vector<SampleFile> group_samples(std::vector<SampleFile> lines,
                                      const std::vector<long>& numbers, const std::string& path) {
  std::unordered_map<std::string, std::size_t> sample_of;
  std::vector<std::vector<std::size_t>> members;
  std::unordered_map<std::string, long> line_of_path;  // name '\0' path -> its line
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto [at, added] = sample_of.try_emplace(lines[i].name, members.size());
    if (added) members.emplace_back();
    members[at->second].push_back(i);
    // The NUL separator keeps pairs apart that would otherwise join to the same text, such as ab +
    // c and a + bc; read_sample_list has already refused NUL bytes in both parts. Paths are
    // compared as text, so two spellings of one file count as different.
    const auto [seen, fresh] =
        line_of_path.try_emplace(lines[i].name + '\0' + lines[i].path, numbers[i]);
    if (!fresh) {
      toolkit::dief(1,
                    "filelist %s line %ld repeats the FASTQ path %s of line %ld for sample %s: its "
                    "reads would be counted twice\n",
                    path.c_str(), numbers[i], lines[i].path.c_str(), seen->second,
                    lines[i].name.c_str());
    }
  }
  std::vector<SampleFile> grouped;
  grouped.reserve(lines.size());
  // Each index stands in exactly one member list, so each line is moved out once. Lines for s1,
  // s2, s1 give the lists {0, 2} and {1} and come back in the order 0, 2, 1.
  for (const std::vector<std::size_t>& sample : members)
    for (std::size_t i : sample) grouped.push_back(std::move(lines[i]));
  return grouped;
}

}  // namespace

std::vector<SampleFile> load_sample_list(const std::string& path, toolkit::Console& console,
                                         bool origins) {
  std::unique_ptr<toolkit::InputStream> in = toolkit::InputStream::open(path);
  if (!in) toolkit::dief(1, "Can not read filelist: %s: %s\n", path.c_str(), std::strerror(errno));
  return read_sample_list(*in, console, origins);
}

std::vector<SampleFile> read_sample_list(toolkit::InputStream& in, toolkit::Console& console,
                                         bool origins) {
  const std::string& path = in.path();
  std::vector<SampleFile> files;
  std::unordered_map<std::string, long> first_line_of;  // sample name -> its first line
  std::unordered_map<std::string, std::int32_t> origin_key;
  std::vector<long> numbers;  // each accepted line's number
  const int wanted = origins ? 3 : 2;
  std::string line;
  std::vector<std::string> fields;
  long number = 0;
  while (!in.eof()) {
    toolkit::fgetline(in, line);
    // Counts blank and skipped lines too, so messages give the line's place in the list.
    ++number;
    const int count = toolkit::splitline(line, fields);
    // Blank lines are skipped quietly; any other line needs exactly a name and a path.
    if (count == 0) continue;
    if (count != wanted) {
      console.flush();
      console.errf(
          origins ? "warning: filelist %s line %ld skipped: %d fields instead of a sample name, a "
                    "FASTQ path and an origin\n"
                  : "warning: filelist %s line %ld skipped: %d fields instead of a sample name and "
                    "a FASTQ path\n",
          path.c_str(), number, count);
      continue;
    }
    // The system would take a name or path only up to a NUL byte.
    if (fields[0].find('\0') != std::string::npos || fields[1].find('\0') != std::string::npos) {
      toolkit::dief(1, "filelist %s line %ld: a NUL byte in the sample name or the FASTQ path\n",
                    path.c_str(), number);
    }
    if (origins && fields[2].find('\0') != std::string::npos)
      toolkit::dief(1, "filelist %s line %ld: a NUL byte in the origin\n", path.c_str(), number);
    if (access(fields[1].c_str(), R_OK) != 0) {
      toolkit::dief(1, "Can not Read fastq file for sample %s: %s: %s\n", fields[0].c_str(),
                    fields[1].c_str(), std::strerror(errno));
    }
    if (origins) {
      // Keys count up from 0 in order of first appearance; a repeated origin gets its first key
      // back.
      const auto key =
          origin_key.try_emplace(fields[2], static_cast<std::int32_t>(origin_key.size()));
      files.push_back(SampleFile{fields[0], fields[1], fields[2], key.first->second});
      // Kept in step with files, since group_samples looks up a line's number by its index.
      numbers.push_back(number);
      // Repeated names are expected with origins, so the warning below is bypassed.
      continue;
    }
    const auto [first, added] = first_line_of.try_emplace(fields[0], number);
    if (!added) {
      console.flush();
      console.errf(
          "warning: filelist %s line %ld repeats the sample name %s of line %ld; both columns "
          "show the reads of both lines\n",
          path.c_str(), number, fields[0].c_str(), first->second);
    }
    // A line with a repeated name is still kept as an entry of its own, so it keeps its column.
    files.push_back(SampleFile{fields[0], fields[1]});
  }
  if (files.empty()) {
    toolkit::dief(1,
                  origins
                      ? "No sample in filelist: %s (each line needs a sample name, a FASTQ path "
                        "and an origin)\n"
                      : "No sample in filelist: %s (each line needs a sample name and a FASTQ "
                        "path)\n",
                  path.c_str());
  }
  if (origins) return group_samples(std::move(files), numbers, path);
  return files;
}

std::vector<std::string> list_sample_names(const std::vector<SampleFile>& files) {
  std::vector<std::string> names;
  names.reserve(files.size());
  for (const SampleFile& file : files) names.push_back(file.name);
  return names;
}

std::vector<std::string> distinct_sample_names(const std::vector<SampleFile>& files) {
  // The keys view the names in files, which outlive the map.
  std::unordered_map<std::string_view, bool> seen;
  std::vector<std::string> names;
  for (const SampleFile& file : files)
    if (seen.try_emplace(file.name, true).second) names.push_back(file.name);
  return names;
}

std::vector<std::string> origin_labels(const std::vector<SampleFile>& files) {
  std::vector<std::string> labels;
  for (const SampleFile& file : files) {
    if (file.origin_key < 0) continue;
    const auto key = static_cast<std::size_t>(file.origin_key);
    // Grouping can bring keys out of order, so the vector grows to the highest key seen and gaps
    // are filled later. If s1, s2, s1 have origins X, Y, Z, the grouped keys are 0, 2, 1: key 2
    // grows labels to three, and label 1 stays empty until s2 is reached.
    if (labels.size() <= key) labels.resize(key + 1);
    labels[key] = file.origin;
  }
  return labels;
}

}  // namespace genotyper

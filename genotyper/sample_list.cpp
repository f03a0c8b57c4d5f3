/*
 * Turns the sample list into name and path pairs, checking each line as it is read. ReadConfigFile
 * opens the list and passes the stream to read_sample_list, which warns and goes on for a
 * malformed line or a repeated name but ends the run for an unusable file. GetSampleName then
 * takes the names from the result, repeats included.
 */
#include "sample_list.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <unordered_map>

#include <unistd.h>

#include "toolkit/fatal.h"
#include "toolkit/input_stream.h"
#include "toolkit/text.h"

namespace genotyper {

std::vector<Fq_File> ReadConfigFile(const std::string& path, toolkit::Console& console) {
  std::unique_ptr<toolkit::InputStream> in = toolkit::InputStream::open(path);
  if (!in) toolkit::dief(1, "Can not read filelist: %s: %s\n", path.c_str(), std::strerror(errno));
  return read_sample_list(*in, console);
}

std::vector<Fq_File> read_sample_list(toolkit::InputStream& in, toolkit::Console& console) {
  const std::string& path = in.path();
  std::vector<Fq_File> files;
  std::unordered_map<std::string, long> first_line_of;  // sample name -> its first line
  std::string line;
  std::vector<std::string> fields;
  long number = 0;
  while (!in.eof()) {
    toolkit::fgetline(in, line);
    // Counted before any line is skipped, so the numbers in messages match the file, blank lines
    // included.
    ++number;
    const int count = toolkit::splitline(line, fields);
    // Blank lines are skipped quietly; any other line needs exactly a name and a path.
    if (count == 0) continue;
    if (count != 2) {
      console.flush();
      console.errf(
          "warning: filelist %s line %ld skipped: %d fields instead of a sample name and a FASTQ "
          "path\n",
          path.c_str(), number, count);
      continue;
    }
    // The system would take a name or path only up to a NUL byte.
    if (fields[0].find('\0') != std::string::npos || fields[1].find('\0') != std::string::npos) {
      toolkit::dief(1, "filelist %s line %ld: a NUL byte in the sample name or the FASTQ path\n",
                    path.c_str(), number);
    }
    // Tested while the line number and sample are at hand; c_str() passes the whole path because a
    // NUL byte was ruled out above.
    if (access(fields[1].c_str(), R_OK) != 0) {
      toolkit::dief(1, "Can not Read fastq file for sample %s: %s: %s\n", fields[0].c_str(),
                    fields[1].c_str(), std::strerror(errno));
    }
    const auto [first, added] = first_line_of.try_emplace(fields[0], number);
    if (!added) {
      console.flush();
      console.errf(
          "warning: filelist %s line %ld repeats the sample name %s of line %ld; both columns "
          "show the reads of both lines\n",
          path.c_str(), number, fields[0].c_str(), first->second);
    }
    // A repeated name is still added, so the result has one entry per accepted line and the
    // columns keep the list's order.
    files.push_back(Fq_File{fields[0], fields[1]});
  }
  if (files.empty()) {
    toolkit::dief(1, "No sample in filelist: %s (each line needs a sample name and a FASTQ path)\n",
                  path.c_str());
  }
  return files;
}

std::vector<std::string> GetSampleName(const std::vector<Fq_File>& files) {
  std::vector<std::string> names;
  names.reserve(files.size());
  for (const Fq_File& file : files) names.push_back(file.name);
  return names;
}

}  // namespace genotyper

#include "sample_list.h"

#include <memory>

#include <unistd.h>

#include "fatal.h"
#include "input_stream.h"
#include "lib.h"

namespace genotyper {

std::vector<Fq_File> ReadConfigFile(const std::string& path) {
  std::unique_ptr<InputStream> in = InputStream::open(path);
  if (!in) dief(1, "Can not read filelist: %s\n", path.c_str());
  std::vector<Fq_File> files;
  std::string line;
  std::vector<std::string> fields;
  while (!in->eof()) {
    fgetline(*in, line);
    if (splitline(line, fields) != 2) continue;
    if (access(fields[1].c_str(), R_OK) != 0) {
      dief(1, "Can not Read fastq file for sample %s\n", fields[0].c_str());
    }
    files.push_back(Fq_File{fields[0], fields[1]});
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

#include "table_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace genotyper {

TableOutput open_table(const std::string& path, const char* message, bool name_path) {
  TableOutput table{toolkit::OutputFile::open(path), true};
  if (table.out) return table;
  const int error = errno;
  std::fflush(stdout);
  if (name_path)
    std::fprintf(stderr, "%s: %s: %s\n", message, path.c_str(), std::strerror(error));
  else
    std::fprintf(stderr, "%s: %s\n", message, std::strerror(error));
  table.out = toolkit::OutputFile::standard_output();
  table.to_file = false;
  return table;
}

}  // namespace genotyper

/*
 * Opens a table's file or, failing that, reports the system error and hands back standard output
 * with to_file cleared.
 */
#include "genotyper/table_output.h"

#include <cerrno>
#include <cstring>

namespace genotyper {

TableOutput open_table(const std::string& path, const char* message, bool name_path,
                       toolkit::Console& console) {
  TableOutput table{toolkit::OutputFile::open(path), true};
  if (table.out) return table;
  // Copied before the flush, whose own output calls may overwrite errno.
  const int error = errno;
  console.flush();
  if (name_path)
    console.errf("%s: %s: %s\n", message, path.c_str(), std::strerror(error));
  else
    console.errf("%s: %s\n", message, std::strerror(error));
  table.out = toolkit::OutputFile::standard_output();
  table.to_file = false;
  return table;
}

}  // namespace genotyper

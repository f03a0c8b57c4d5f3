// The output file of one of Tandora's tables. When the file cannot be created the table goes
// to standard output instead, after a message on the console's standard error naming the file
// and the system error, and the run is not complete: the driver ends it with status 1 once
// everything else is written.
#pragma once

#include <memory>
#include <string>

#include "toolkit/console.h"
#include "toolkit/output_file.h"

namespace genotyper {

struct TableOutput {
  std::unique_ptr<toolkit::OutputFile> out;
  bool to_file = true;  // false when the table went to standard output
};

// `message` is the start of the failure message; `name_path` adds the path to it.
TableOutput open_table(const std::string& path, const char* message, bool name_path,
                       toolkit::Console& console);

}  // namespace genotyper

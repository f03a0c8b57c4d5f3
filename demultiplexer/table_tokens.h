// The three small tables (index, primer, sample) as a stream of blank-separated tokens, each
// with the line it stands on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/console.h"

namespace demultiplexer {

struct TableToken {
  std::string text;
  int line;  // 1-based
};

// The whole file at `path`, plain or gzip. When the file cannot be opened, `open_failure` is
// printed as a line on the console's standard output (the system error, naming the file, on
// its standard error) and the process ends with status 1.
std::string read_table_text(const std::string& path, std::string_view open_failure,
                            toolkit::Console& console);

// Every token of `text`, in order. A token is a run of characters other than blanks, tabs, line
// breaks, vertical tabs and form feeds; lines play no part in the grouping into entries.
std::vector<TableToken> split_table_tokens(std::string_view text);

}  // namespace demultiplexer

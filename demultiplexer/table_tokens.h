// Reading of the three small tables (index, primer, sample) as a stream of blank-separated
// tokens, and the check on names that become directory and file names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace demultiplexer {

// Every token of the file at `path`, in order. A token is a run of characters other than blanks,
// tabs, line breaks, vertical tabs and form feeds; lines play no part. When the file cannot be
// opened, `open_failure` is printed as a line on standard output (the system error, naming the
// file, on standard error) and the process ends with status 1.
std::vector<std::string> read_table_tokens(const std::string& path, std::string_view open_failure);

// Ends the process with status 1 and a message naming the file and the name when `name` cannot
// stand as one component of a path: it contains "/" or is "." or "..".
void check_path_name(std::string_view name, std::string_view what, const std::string& path);

}  // namespace demultiplexer

// The checks the table readers make on names and sequences, and the error they raise.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace demultiplexer {

// A table that cannot be used as it stands; the message names the file and, where there is
// one, the line and the token.
class TableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `text` in double quotes, with control characters and NUL shown as \xNN so that a message
// never carries them.
std::string quoted(std::string_view text);

// Upper-cases `seq` in place; false when it holds anything but the nucleotide letters and the
// IUPAC ambiguity codes (in either case).
bool make_nucleotide_sequence(std::string& seq);

// Throws when `name` cannot stand as one component of a path (it contains "/" or is "." or
// "..") or holds a control character or NUL. `what` says which name it is ("locus name").
void check_path_name(std::string_view name, std::string_view what, const std::string& path,
                     int line);

// ASCII case-insensitive equality: output names that differ only in case are one file on the
// case-insensitive file systems of many laptops.
bool same_file_name(std::string_view a, std::string_view b);

}  // namespace demultiplexer

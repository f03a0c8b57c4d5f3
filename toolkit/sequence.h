// Reverse complement of nucleotide sequences.
#pragma once

#include <string>
#include <string_view>

namespace toolkit {

// Reverse complement. A C G T U N and the IUPAC codes R Y K M S W B V D H map in both cases,
// every other byte maps to N. Empty input prints a message and gives an empty result.
std::string reverse_seq(std::string_view s);
// The same into a caller's string, for loops that must not allocate.
void reverse_seq_into(std::string_view s, std::string& out);

}  // namespace toolkit

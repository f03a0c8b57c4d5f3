// The primer table of the accurate mode (--primers): `locus forward_primer reverse_primer` per
// entry, blank-separated tokens in groups of three, no header, as Sortaplex reads it. Primers
// are nucleotide letters (IUPAC codes allowed) in either case, taken as upper case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace genotyper {

struct PrimerPair {
  std::string locus;
  std::string forward;
  std::string reverse;  // as ordered: the reverse complement ends the amplicon's forward strand
};
using PrimerTable = std::vector<PrimerPair>;

// The table in `text`; a primer that is not a nucleotide sequence, a table without an entry or
// a trailing incomplete entry ends the process with status 1 and a message naming the file, the
// line and the token.
PrimerTable parse_primer_table(std::string_view text, const std::string& path);
// The same on the file at `path`; a file that cannot be read ends the process as well.
PrimerTable read_primer_table(const std::string& path);

// True where a read's base matches a primer's (an IUPAC code matches each base it stands for).
bool primer_base_matches(char primer, char base);

}  // namespace genotyper

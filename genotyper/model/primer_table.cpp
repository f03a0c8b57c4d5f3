/*
 * Reads a primer table into memory and decides whether a primer letter and a read's base can be
 * the same nucleotide. The file's whole text is split at blanks into tokens that remember their
 * line, and each three tokens become one entry, so line breaks carry no meaning beyond error
 * messages. The letter-to-bases mapping serves both to validate primers and to match them. Bad
 * input ends the process, so a returned table holds at least one entry.
 */
#include "genotyper/model/primer_table.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "toolkit/fatal.h"

namespace genotyper {

namespace {

// The bases each IUPAC code stands for, as a bit set of A, C, G, T.
unsigned bases_of(char c) {
  switch (c) {
    case 'A': return 1;
    case 'C': return 2;
    case 'G': return 4;
    case 'T':
    case 'U': return 8;
    case 'R': return 1 | 4;
    case 'Y': return 2 | 8;
    case 'S': return 2 | 4;
    case 'W': return 1 | 8;
    case 'K': return 4 | 8;
    case 'M': return 1 | 2;
    case 'B': return 2 | 4 | 8;
    case 'D': return 1 | 4 | 8;
    case 'H': return 1 | 2 | 8;
    case 'V': return 1 | 2 | 4;
    case 'N': return 15;
    default: return 0;
  }
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// Matches when the two base sets overlap: R is 1|4 = 5 and G is 4, so they share bit 4. An N in
// the read therefore matches every valid code, while a lower-case letter has an empty set and
// matches nothing.
bool primer_base_matches(char primer, char base) {
  return (bases_of(primer) & bases_of(base)) != 0;
}

PrimerTable parse_primer_table(std::string_view text, const std::string& path) {
  struct Token {
    std::string text;
    int line;
  };
  std::vector<Token> tokens;
  int line = 1;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    // Counted before the newline is skipped as a blank, so a token carries the line it stands on.
    if (c == '\n') ++line;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      ++i;
      continue;
    }
    const std::size_t from = i;
    while (i < text.size() && !std::strchr(" \t\n\r\v\f", text[i])) ++i;
    tokens.push_back({std::string(text.substr(from, i - from)), line});
  }
  // With 7 tokens the remainder is 1, and index 7 - 1 = 6 is the first token of the unfinished
  // entry.
  if (tokens.size() % 3 != 0)
    toolkit::dief(1,
                  "incomplete entry \"%s\" in %s, line %d: a locus needs a name and two primers\n",
                  tokens[tokens.size() - tokens.size() % 3].text.c_str(), path.c_str(),
                  tokens[tokens.size() - tokens.size() % 3].line);
  if (tokens.empty()) toolkit::dief(1, "no locus in primer table %s\n", path.c_str());
  PrimerTable table;
  for (std::size_t i = 0; i < tokens.size(); i += 3) {
    PrimerPair& p = table.emplace_back();
    p.locus = tokens[i].text;
    for (int k = 1; k <= 2; ++k) {
      std::string primer = tokens[i + static_cast<std::size_t>(k)].text;
      for (char& c : primer) {
        c = upper(c);
        if (bases_of(c) == 0)
          toolkit::dief(1,
                        "invalid %s primer \"%s\" of locus \"%s\" in %s, line %d: not a nucleotide "
                        "sequence\n",
                        k == 1 ? "forward" : "reverse",
                        tokens[i + static_cast<std::size_t>(k)].text.c_str(), p.locus.c_str(),
                        path.c_str(), tokens[i + static_cast<std::size_t>(k)].line);
      }
      (k == 1 ? p.forward : p.reverse) = primer;
    }
  }
  return table;
}

PrimerTable read_primer_table(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  // An empty file leaves this stream good; the parser then reports that it has no locus.
  if (!in || in.bad())
    toolkit::dief(1, "cannot read primer table %s: %s\n", path.c_str(), std::strerror(errno));
  return parse_primer_table(text.str(), path);
}

}  // namespace genotyper

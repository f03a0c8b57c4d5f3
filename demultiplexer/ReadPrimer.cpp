#include "ReadPrimer.h"

#include "TableTokens.h"

LocusList ReadPrimer(const std::string& path) {
  // The primer reader reports an unreadable file with the sample reader's message.
  std::vector<std::string> tokens = ReadTokens(path, "cannot read sample config file");
  LocusList loci;
  for (std::size_t i = 0; i + 3 <= tokens.size(); i += 3) {
    CheckPathName(tokens[i], "locus name", path);
    loci.push_back(Locus{std::move(tokens[i]), std::move(tokens[i + 1]), std::move(tokens[i + 2])});
  }
  return loci;
}

void FreeLocus(LocusList& loci) { LocusList().swap(loci); }

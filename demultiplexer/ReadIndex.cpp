/*
 * Builds the index list from a flat list of tokens taken two at a time.
 */
#include "ReadIndex.h"

#include "TableTokens.h"

IndexList ReadIndex(const std::string& path) {
  std::vector<std::string> tokens = ReadTokens(path, "can not read forwrad index file");
  IndexList indexes;
  for (std::size_t i = 0; i + 2 <= tokens.size(); i += 2) {
    if (tokens[i] == "id" || tokens[i] == "ID") continue;
    // The name is checked before the move below empties the token.
    CheckPathName(tokens[i], "index name", path);
    indexes.push_back(Index{std::move(tokens[i]), std::move(tokens[i + 1])});
  }
  return indexes;
}

void FreeIndex(IndexList& indexes) { IndexList().swap(indexes); }

#include "tables.h"

#include "table_tokens.h"

namespace demultiplexer {

IndexList read_index_table(const std::string& path) {
  std::vector<std::string> tokens = read_table_tokens(path, "can not read forwrad index file");
  IndexList indexes;
  for (std::size_t i = 0; i + 2 <= tokens.size(); i += 2) {
    if (tokens[i] == "id" || tokens[i] == "ID") continue;
    check_path_name(tokens[i], "index name", path);
    indexes.push_back(Index{std::move(tokens[i]), std::move(tokens[i + 1])});
  }
  return indexes;
}

LocusList read_primer_table(const std::string& path) {
  // The primer reader reports an unreadable file with the sample reader's message.
  std::vector<std::string> tokens = read_table_tokens(path, "cannot read sample config file");
  LocusList loci;
  for (std::size_t i = 0; i + 3 <= tokens.size(); i += 3) {
    check_path_name(tokens[i], "locus name", path);
    loci.push_back(Locus{std::move(tokens[i]), std::move(tokens[i + 1]), std::move(tokens[i + 2])});
  }
  return loci;
}

SampleList read_sample_table(const std::string& path) {
  std::vector<std::string> tokens = read_table_tokens(path, "cannot read sample config file");
  SampleList samples;
  for (std::size_t i = 0; i + 3 <= tokens.size(); i += 3) {
    check_path_name(tokens[i], "sample name", path);
    samples.push_back(
        Sample{std::move(tokens[i]), std::move(tokens[i + 1]), std::move(tokens[i + 2])});
  }
  return samples;
}

}  // namespace demultiplexer

#include "catalogue.h"

#include <memory>

#include "sample_reader.h"

namespace genotyper {

void add_read(Catalogue& catalogue, std::string_view id, std::string_view seq,
              std::int32_t sample) {
  if (Uniq_Seq* entry = catalogue.find(seq)) {
    entry->depth.add(sample, 1);
    return;
  }
  auto entry = std::make_unique<Uniq_Seq>();
  entry->seq.assign(seq);
  entry->id.assign(id);
  entry->depth.add(sample, 1);
  const std::string& key = entry->seq;
  catalogue.add(std::move(entry), key.data(), key.size());
}

Catalogue GetUniqueRead(const std::vector<Fq_File>& files) {
  std::vector<std::string> names;
  for (const Fq_File& file : files) names.push_back(file.name);
  const std::vector<std::int32_t> keys = sample_keys(names);
  Catalogue catalogue;
  SampleRecord record;
  for (std::size_t i = 0; i < files.size(); ++i) {
    SampleReader reader(files[i].path);
    while (reader.next(record)) add_read(catalogue, record.id, record.seq, keys[i]);
  }
  return catalogue;
}

}  // namespace genotyper

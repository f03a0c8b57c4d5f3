#include "catalogue.h"

#include <memory>

#include "sample_reader.h"

namespace genotyper {

namespace {

void add_depth(DepthTable& depth, std::string_view sample) {
  auto record = std::make_unique<Sample_Depth>();
  record->name.assign(sample);
  record->count = 1;
  const std::string& key = record->name;
  depth.add(std::move(record), key.data(), key.size());
}

}  // namespace

void add_read(Catalogue& catalogue, std::string_view id, std::string_view seq,
              std::string_view sample) {
  if (Uniq_Seq* entry = catalogue.find(seq)) {
    if (Sample_Depth* depth = entry->depth.find(sample))
      ++depth->count;
    else
      add_depth(entry->depth, sample);
    return;
  }
  auto entry = std::make_unique<Uniq_Seq>();
  entry->seq.assign(seq);
  entry->id.assign(id);
  add_depth(entry->depth, sample);
  const std::string& key = entry->seq;
  catalogue.add(std::move(entry), key.data(), key.size());
}

Catalogue GetUniqueRead(const std::vector<Fq_File>& files) {
  Catalogue catalogue;
  SampleRecord record;
  for (const Fq_File& file : files) {
    SampleReader reader(file.path);
    while (reader.next(record)) add_read(catalogue, record.id, record.seq, file.name);
  }
  return catalogue;
}

}  // namespace genotyper

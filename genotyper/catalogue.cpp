#include "catalogue.h"

#include <memory>

#include "sample_reader.h"
#include "toolkit/fatal.h"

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
  catalogue.add(std::move(entry));
}

Catalogue GetUniqueRead(const std::vector<Fq_File>& files) {
  std::vector<std::string> names;
  names.reserve(files.size());
  for (const Fq_File& file : files) names.push_back(file.name);
  const std::vector<std::int32_t> keys = sample_keys(names);
  Catalogue catalogue;
  SampleRecord record;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const toolkit::Activity loading("loading", files[i].path);
    SampleReader reader(files[i].path);
    while (reader.next(record)) add_read(catalogue, record.id, record.seq, keys[i]);
  }
  return catalogue;
}

}  // namespace genotyper

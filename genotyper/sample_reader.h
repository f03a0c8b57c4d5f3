// The well-formed records of one sample's FASTQ file (plain or gzip), one at a time, with the
// checks that hold for a whole file: it must start with "@", no two records may share a read
// ID, and at least one record must be well formed. Damaged records are counted and reported
// once, when the file has been read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "input_stream.h"
#include "read_id_set.h"

namespace genotyper {

// One record; views into the reader, valid until its next call.
struct SampleRecord {
  std::string_view id;  // the header after "@" up to the first space or tab
  std::string_view seq;
  std::string_view qual;
};

class SampleReader {
 public:
  // Opens the file and checks its first character; failures end the run.
  explicit SampleReader(const std::string& path);
  // The next well-formed record. False at the end of the file, after reporting the damaged
  // records.
  bool next(SampleRecord& record);

 private:
  std::unique_ptr<InputStream> in_;
  ReadIdSet ids_;
  std::int64_t malformed_ = 0;
  std::int64_t records_ = 0;
  // Working strings reused from record to record.
  std::string header_;
  std::string seq_;
  std::string separator_;
  std::string qual_;
};

}  // namespace genotyper

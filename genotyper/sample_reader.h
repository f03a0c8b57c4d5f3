// The well-formed records of one sample's FASTQ file (plain or gzip), one at a time, with the
// checks that hold for a whole file: it must start with "@", no two records may share a read
// ID, and at least one record must be well formed. A damaged record is skipped alone (reading
// goes on at the next well-formed record); the damaged records are reported once, when the
// file has been read.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "genotyper/read_id_set.h"
#include "toolkit/console.h"
#include "toolkit/fastq_reader.h"

namespace genotyper {

// One record; views into the reader, valid until its next call.
struct SampleRecord {
  std::string_view id;  // the header after "@" up to the first space or tab
  std::string_view seq;
  std::string_view qual;
};

class SampleReader {
 public:
  // Opens the file and checks its first character; failures end the run. The message about
  // damaged records goes to the console's standard error.
  SampleReader(const std::string& path, toolkit::Console& console);
  // The same with the message kept in `damage_report` instead, for a caller that reads samples
  // side by side and reports them in list order.
  SampleReader(const std::string& path, std::string& damage_report);
  // The next well-formed record. False at the end of the file, after reporting the damaged
  // records.
  bool next(SampleRecord& record);

 private:
  void open(const std::string& path);

  std::unique_ptr<toolkit::FastqReader> reader_;
  toolkit::FastqRecord record_;
  ReadIdSet ids_;
  std::uint64_t records_ = 0;
  toolkit::Console* console_ = nullptr;  // one of these two is set
  std::string* damage_report_ = nullptr;
};

}  // namespace genotyper

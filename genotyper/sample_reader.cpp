#include "sample_reader.h"

#include <cstdio>

#include "fatal.h"
#include "lib.h"

namespace genotyper {

SampleReader::SampleReader(const std::string& path) : in_(InputStream::open(path)) {
  if (!in_) dief(1, "Can not read Fastq File: %s\n", path.c_str());
  const int first = in_->get();
  if (first != '@') dief(1, "the Fastq File is incorrected: %s\n", path.c_str());
  in_->unget(first);
}

bool SampleReader::next(SampleRecord& record) {
  while (!in_->eof()) {
    fgetline(*in_, header_);
    GetSeq(*in_, seq_);
    fgetline(*in_, separator_);
    GetSeqQual(*in_, static_cast<int>(seq_.size()), qual_);
    if (header_.empty() || header_[0] != '@' || separator_.empty() || separator_[0] != '+') {
      ++malformed_;
      continue;
    }
    const std::string_view rest = std::string_view(header_).substr(1);
    const std::string_view id = rest.substr(0, rest.find_first_of(" \t"));
    if (!ids_.insert(id)) {
      dief(1, "ID duplicated in Fastq File, program will exit: %s\n%.*s\n",
           in_->path().c_str(), static_cast<int>(id.size()), id.data());
    }
    record = SampleRecord{id, seq_, qual_};
    ++records_;
    return true;
  }
  if (malformed_ > 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "%ld improperly formatted entries in Fastq File: %s\n",
                 static_cast<long>(malformed_), in_->path().c_str());
    malformed_ = 0;
  }
  // A sample without reads would be a column of zeros that looks like a failed amplification.
  if (records_ == 0) dief(1, "No well-formed record in Fastq File: %s\n", in_->path().c_str());
  return false;
}

}  // namespace genotyper

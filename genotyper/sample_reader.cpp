/*
 * Streams the records of one FASTQ file to the caller and applies the whole-file checks on the
 * way. Both constructors go through open, which either ends the run or leaves reader_ ready. next
 * then hands out one record per call, and settles the damage report and the record count when the
 * reader runs dry.
 */
#include "genotyper/sample_reader.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "toolkit/fatal.h"
#include "toolkit/input_stream.h"

namespace genotyper {

SampleReader::SampleReader(const std::string& path, toolkit::Console& console)
    : console_(&console) {
  open(path);
}

SampleReader::SampleReader(const std::string& path, std::string& damage_report)
    : damage_report_(&damage_report) {
  open(path);
}

void SampleReader::open(const std::string& path) {
  std::unique_ptr<toolkit::InputStream> in = toolkit::InputStream::open(path);
  if (!in)
    toolkit::dief(1, "Can not read Fastq File: %s: %s\n", path.c_str(), std::strerror(errno));
  const int first = in->get();
  if (first != '@') toolkit::dief(1, "the Fastq File is incorrected: %s\n", path.c_str());
  // Put back so that FastqReader gets the first header whole.
  in->unget(first);
  reader_ = std::make_unique<toolkit::FastqReader>(std::move(in), toolkit::id_after_at_up_to_blank);
}

bool SampleReader::next(SampleRecord& record) {
  if (reader_->next(record_)) {
    if (!ids_.insert(record_.id)) {
      toolkit::dief(1, "ID duplicated in Fastq File, program will exit: %s\n%.*s\n",
                    reader_->path().c_str(), static_cast<int>(record_.id.size()),
                    record_.id.data());
    }
    record = SampleRecord{record_.id, record_.seq, record_.qual};
    ++records_;
    return true;
  }
  const std::string& path = reader_->path();
  // Handled before the zero-record check, so a file of nothing but damaged entries still has their
  // number given out before the run ends.
  if (reader_->damaged() > 0) {
    const std::string message = std::to_string(reader_->damaged()) +
                                " improperly formatted entries in Fastq File: " + path + "\n";
    // console_ is null when this is set.
    if (damage_report_) {
      *damage_report_ = message;
    } else {
      console_->flush();
      console_->err(message);
    }
  }
  // A sample without reads would be a column of zeros that looks like a failed amplification.
  if (records_ == 0) toolkit::dief(1, "No well-formed record in Fastq File: %s\n", path.c_str());
  return false;
}

}  // namespace genotyper

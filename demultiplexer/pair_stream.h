// The read pairs of a paired-end run as a stream: R1 and R2 are parsed side by side, each on a
// thread of its own (gzip inflated there too), a chunk of records ahead of the pairing, and
// paired in step, one record from each file at a time.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "records.h"

namespace demultiplexer {

class ChunkedRecords;

class PairStream {
 public:
  // Opens both files and starts their parsers; a file that cannot be opened ends the process
  // with "can not read FASTQ reads file". `chunk_records` is the number of records a parser
  // reads ahead.
  PairStream(const std::string& r1_path, const std::string& r2_path,
             std::size_t chunk_records = 4096);
  ~PairStream();
  PairStream(const PairStream&) = delete;
  PairStream& operator=(const PairStream&) = delete;

  // The next pair whose two records are well formed (header starting with "@", separator
  // starting with "+") and whose IDs (the header up to its first space) are equal, with an
  // empty assignment; false at the end of the shorter file. A pair whose IDs differ prints
  // "WARNING: read is not paired" with both IDs on standard output; every pair passed over is
  // counted. `pair` keeps its storage from one call to the next.
  bool next(PE_Read& pair);

  // Stops the parsers and reports the number of pairs passed over once on standard error.
  void finish();

  // Processor time the two parsers have spent, in seconds (complete after finish()).
  double parser_seconds() const { return parser_seconds_.load(); }

 private:
  std::atomic<double> parser_seconds_{0};
  std::unique_ptr<ChunkedRecords> r1_;
  std::unique_ptr<ChunkedRecords> r2_;
  long long rejected_ = 0;
  bool finished_ = false;
};

// Processor time of the calling thread so far, in seconds.
double thread_cpu_seconds();

}  // namespace demultiplexer

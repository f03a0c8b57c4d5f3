// The read pairs of a paired-end run as a stream: R1 and R2 are parsed side by side, each on a
// thread of its own (gzip inflated there too), a few chunks of records ahead of the pairing,
// and paired by read ID.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "records.h"
#include "toolkit/console.h"
#include "toolkit/fastq_reader.h"

namespace demultiplexer {

class ChunkedRecords;

class PairStream {
 public:
  // Opens both files and starts their parsers; a file that cannot be opened ends the process
  // with "can not read FASTQ reads file". A parser reads chunks of `chunk_records` records,
  // up to three chunks ahead of the one the pairing takes. Warnings and counts go to `console`.
  PairStream(const std::string& r1_path, const std::string& r2_path, toolkit::Console& console,
             std::size_t chunk_records = 4096);
  ~PairStream();
  PairStream(const PairStream&) = delete;
  PairStream& operator=(const PairStream&) = delete;

  // The next pair of records with the same ID (the header up to its first space), with an
  // empty assignment; false once either file has no record left. Damaged records are skipped
  // by the reader. When the two next IDs differ, the record that has no mate is skipped: the
  // R2 records in front of R1's mate when it comes within the next few records, else the R1
  // records in front of R2's mate, else both, which prints "WARNING: read is not paired" with
  // the two IDs on the console's standard output. `pair` keeps its storage from one call to the
  // next.
  bool next(PE_Read& pair);

  // Reads the longer file to its end and stops the parsers, then reports on the console's
  // standard error the R1 records damaged or without a mate ("filter N improperly formatted entry
  // in left reads"), and per file its damaged records, its records without a mate and its surplus
  // records. False when some well-formed record had no mate.
  bool finish();

  // Processor time the two parsers have spent, in seconds (complete after finish()).
  double parser_seconds() const { return parser_seconds_.load(); }

 private:
  // The records of one file that the pairing has looked at but not consumed yet.
  struct Side {
    std::unique_ptr<ChunkedRecords> source;
    std::vector<toolkit::FastqRecord> window;  // a ring
    std::size_t first = 0;
    std::size_t count = 0;
    std::uint64_t unmated = 0;
    std::uint64_t surplus = 0;

    // Fills the window up to `n` records; false if the file has fewer left.
    bool fill(std::size_t n);
    toolkit::FastqRecord& at(std::size_t k) { return window[(first + k) % window.size()]; }
    void drop(std::size_t n);
    // The offset of the first record with this ID in the window, or the window size.
    std::size_t find(std::string_view id);
  };
  void report(const Side& side, const Side& other) const;

  toolkit::Console& console_;
  std::atomic<double> parser_seconds_{0};
  Side r1_;
  Side r2_;
  bool finished_ = false;
  bool complete_ = true;
};

// Processor time of the calling thread so far, in seconds.
double thread_cpu_seconds();

}  // namespace demultiplexer

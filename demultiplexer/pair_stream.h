// The read pairs of a paired-end run as a stream: R1 and R2 are parsed side by side, each on a
// thread of its own (gzip inflated there too), a few chunks of records ahead of the pairing,
// and paired by read ID, looking ahead in both files to find the pairs again after a gap.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "demultiplexer/records.h"
#include "toolkit/console.h"
#include "toolkit/fastq_reader.h"

namespace demultiplexer {

class ChunkedRecords;

// How far the pairing looks ahead for a mate: each file's look-ahead holds records of at most
// about `window_bytes` bytes (header, sequence and quality), twice that in memory at worst.
struct PairingLimits {
  std::size_t window_bytes = std::size_t{64} << 20;
};

class PairStream {
 public:
  // Opens both files and starts their parsers; a file that cannot be opened ends the process
  // with "can not read FASTQ reads file". A parser reads chunks of `chunk_records` records,
  // up to three chunks ahead of the one the pairing takes. Warnings and counts go to `console`.
  // Without `r2_path` (empty) the stream is single-end: every record of R1 is a pair whose R2
  // is empty.
  PairStream(const std::string& r1_path, const std::string& r2_path, toolkit::Console& console,
             std::size_t chunk_records = 4096, const PairingLimits& limits = {});
  ~PairStream();
  PairStream(const PairStream&) = delete;
  PairStream& operator=(const PairStream&) = delete;

  // The next pair of records with the same ID (toolkit::mate_id: the header up to its first
  // space or tab, without a trailing "/1" or "/2"), with an empty assignment; false once either
  // file has no record left. Damaged records are skipped by the reader. When the two next IDs
  // differ, the records that have no mate are skipped: each file is looked through ahead for
  // the other's next ID, the nearest found wins (R2 first at equal distance): the R2 records in
  // front of R1's mate, or the R1 records in front of R2's mate. When neither is found before
  // the files end or the look-ahead reaches its bound, both records are skipped and "WARNING:
  // read is not paired" with the two IDs goes to the console's standard output. `pair` keeps
  // its storage from one call to the next.
  bool next(ReadPair& pair);

  // Reads the longer file to its end and stops the parsers, then reports on the console's
  // standard error the R1 records damaged or without a mate ("filter N improperly formatted entry
  // in left reads"), and per file its damaged records, its records without a mate and its surplus
  // records. False when some well-formed record had no mate (single-end: when some record was
  // damaged).
  bool finish();

  // The counts of one file, complete after finish().
  struct FileCounts {
    std::string path;
    std::uint64_t records = 0;  // well-formed records
    std::uint64_t damaged = 0;
    std::uint64_t unmated = 0;  // well-formed records without a mate, surplus included
  };
  // R1's and R2's (single-end: R1's alone).
  std::vector<FileCounts> counts() const;

  // Processor time the two parsers have spent, in seconds (complete after finish()).
  double parser_seconds() const { return parser_seconds_.load(); }

 private:
  // The records of one file that the pairing has looked at but not consumed yet.
  struct Side {
    std::unique_ptr<ChunkedRecords> source;
    std::vector<toolkit::FastqRecord> window;  // a ring, grown as the look-ahead needs
    std::size_t first = 0;
    std::size_t count = 0;
    std::size_t bytes = 0;      // of the records in the window
    std::uint64_t base = 0;     // the number of the window's first record in the file
    std::uint64_t indexed = 0;  // records below this number are in `by_id` while in the window
    std::unordered_multimap<std::size_t, std::uint64_t> by_id;  // ID hash -> record number
    std::uint64_t taken = 0;
    std::uint64_t unmated = 0;
    std::uint64_t surplus = 0;

    // Fills the window up to `n` records; false if the file has fewer left.
    bool fill(std::size_t n);
    // Adds one record to the window, growing it while its records stay within `limit_bytes`;
    // false at the end of the file or at the bound.
    bool extend(std::size_t limit_bytes);
    toolkit::FastqRecord& at(std::size_t k) { return window[(first + k) % window.size()]; }
    // Drops the first n records; forget(k) lets go of record k's bytes and index entry,
    // advance(n) moves the window's start.
    void drop(std::size_t n);
    void forget(std::size_t k);
    void advance(std::size_t n);
    // The offset of the first record after the window's first with this ID, or npos.
    std::size_t find(std::string_view id);
  };
  void report(const Side& side, const Side& other) const;
  // Skips the records without a mate in front of the two next records, whose IDs differ.
  void skip_unmated();
  // The next records of both files (single-end: of R1) into `pair`.
  void take_pair(ReadPair& pair);

  toolkit::Console& console_;
  PairingLimits limits_;
  std::atomic<double> parser_seconds_{0};
  Side r1_;
  Side r2_;
  bool single_end_ = false;
  std::string wanted_in_r1_;  // the IDs skip_unmated() looks for
  std::string wanted_in_r2_;
  bool finished_ = false;
  bool complete_ = true;
};

}  // namespace demultiplexer

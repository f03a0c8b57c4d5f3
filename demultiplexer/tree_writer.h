// The FASTQ tree written pair by pair, as the pairs come: each file's records are gathered in
// a buffer of its own and appended to the file in few opens, with the buffers bounded in total.
// A file is open only while a buffer of it is written: a full buffer is written by the
// flusher's threads while pairs go on coming, and when all buffers are written out at once
// (their bound reached, or the end) a few threads share the files, one file open on each.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "file_flusher.h"
#include "file_keys.h"
#include "records.h"

namespace demultiplexer {

struct TreeWriterLimits {
  std::size_t file_buffer_bytes = std::size_t{1} << 16;  // a file's buffer is written at this size
  std::size_t total_buffer_bytes = std::size_t{96} << 20;  // all buffers together
  int flush_threads = 1;  // threads that write all buffers out at once
};

class TreeWriter {
 public:
  // Into `out_dir`, the pairs' files found by `keys` (which outlive the writer).
  TreeWriter(const std::string& out_dir, const FileKeys& keys, const TreeWriterLimits& limits = {});
  TreeWriter(const TreeWriter&) = delete;
  TreeWriter& operator=(const TreeWriter&) = delete;

  struct FilePair;

  // A pair is written in two steps that may run on two threads, each taking the pairs in run
  // order. First its files, by its key: the first pair to use them creates them, or opens them
  // as an append would, R1 first. When they cannot be created, "Can not create output file" is
  // printed on standard error with the file and the system error, and null is returned for
  // that pair and every later one. The first pair that appends to a file of an earlier run
  // prints a warning naming the folder.
  FilePair* files_of(const FileKey& key, const PE_Read& pair);
  // Then its records (append_pair_records()) into the buffers of its files; nothing for null
  // files or empty records.
  void write(FilePair* files, std::string_view r1_record, std::string_view r2_record);

  // Writes every buffer out; false when some pair's files could not be created. After the
  // last write(), and after the last files_of() has returned.
  bool finish();

  struct FilePair {
    std::size_t number = 0;  // in order of first use
    std::string path[2];
    std::string buffer[2];
    bool written = false;  // some record of it was taken by write()
  };

 private:
  void append(FilePair& files, int side, std::string_view record);
  void write_out_all();

  std::string out_dir_;
  const FileKeys& keys_;
  TreeWriterLimits limits_;
  // The side of files_of().
  bool stopped_ = false;
  bool warned_appending_ = false;
  std::string stem_;  // scratch
  std::unordered_map<std::string, std::unique_ptr<FilePair>> file_of_stem_;
  std::vector<std::vector<FilePair*>> file_of_key_;  // a row's names, filled on first use
  // The side of write().
  std::vector<FilePair*> written_;  // the files write() has taken records for
  std::size_t buffered_ = 0;        // the capacity of every buffer, added up
  FileFlusher flusher_;             // writes the buffers that fill up while pairs come
};

}  // namespace demultiplexer

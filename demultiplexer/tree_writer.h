// The FASTQ tree written pair by pair, as the pairs come: each file's records are gathered in
// a buffer of its own and appended to the file in few opens, with the buffers bounded in total.
// A file is open only while a buffer of it is written, on one of the flusher's threads: a
// buffer is handed over when it is full, and all of them when three quarters of their bound
// hold bytes (the pairs go on into the rest meanwhile) and at the end.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "demultiplexer/file_flusher.h"
#include "demultiplexer/file_keys.h"
#include "demultiplexer/output_tree.h"
#include "demultiplexer/records.h"
#include "toolkit/console.h"

namespace demultiplexer {

struct TreeWriterLimits {
  std::size_t file_buffer_bytes = std::size_t{1} << 16;  // a file's buffer is written at this size
  std::size_t total_buffer_bytes = std::size_t{64} << 20;  // all buffers together
  std::size_t block_bytes = std::size_t{1} << 11;          // the buffers grow by blocks of this
  int flush_threads = 1;                                   // threads that write the buffers
};

class TreeWriter {
 public:
  // Into `out_dir`, the pairs' files found by `keys` (which outlive the writer); the messages
  // go to the console. Without `with_r2` (single-end) only the R1 files are made and written.
  // With `gzip` the files are gzip FASTQ (".fastq.gz"), each buffer written out appended to its
  // file as one gzip member.
  TreeWriter(const std::string& out_dir, const FileKeys& keys, toolkit::Console& console,
             const TreeWriterLimits& limits = {}, bool with_r2 = true, bool gzip = false);
  TreeWriter(const TreeWriter&) = delete;
  TreeWriter& operator=(const TreeWriter&) = delete;

  struct FilePair;

  // A pair is written in two steps. First, on any thread and in any order, its files are found
  // by its key; the first call for them creates them, or opens them as an append would, R1
  // first, and closes them again.
  FilePair& files_of(const FileKey& key, const ReadPair& pair);
  // Then, in run order, its records (append_pair_records()) go into the buffers of its files.
  // The first pair of some files that cannot be created prints "Can not create output file"
  // on standard error with the file and the system error, and neither it nor any later pair is
  // written; the first pair that appends to a file of an earlier run prints a warning naming
  // the folder.
  void write(FilePair& files, std::string_view r1_record, std::string_view r2_record);

  // Hands every buffer to the threads that write them, without waiting for them.
  void write_out() { hand_over_all(); }
  // Writes every buffer out and removes the files created for pairs after one whose files
  // could not be created (as if they had not been made); false when there was such a pair.
  // After the last files_of() and write().
  bool finish();

  struct FilePair {
    std::size_t number = 0;  // in the order files_of() met them; picks the flusher's thread
    std::string path[2];
    BlockChain buffer[2];
    // Made by files_of(), once `opened` is true.
    FilePairOpen open;
    std::atomic<bool> opened{false};
    // The side of write().
    bool taken = false;    // write() has met a pair of these files
    bool written = false;  // and taken records for them
  };

 private:
  std::atomic<FilePair*>& slot(const FileKey& key);
  FilePair* admit(FilePair& files);
  void append(FilePair& files, int side, std::string_view record);
  void hand_over_all();

  std::string out_dir_;
  const FileKeys& keys_;
  toolkit::Console& console_;
  TreeWriterLimits limits_;
  int sides_ = 2;  // the files of a pair: R1 and R2, or R1 alone
  bool gzip_;
  // The side of files_of(): the files by key, the rows made on first use.
  std::mutex mutex_;
  std::vector<std::unique_ptr<std::atomic<FilePair*>[]>> row_storage_;
  std::unique_ptr<std::atomic<std::atomic<FilePair*>*>[]> rows_;
  std::unordered_map<std::string, std::unique_ptr<FilePair>> file_of_stem_;
  // The side of write().
  bool stopped_ = false;
  bool warned_appending_ = false;
  std::vector<FilePair*> written_;  // the files write() has taken records for
  FileFlusher flusher_;
};

}  // namespace demultiplexer

// The FASTQ tree written pair by pair, as the pairs come: each file's records are gathered in
// a buffer of its own and appended to the file in few opens, with the buffers bounded in total.
// A file is open only while a buffer of it is written: a full buffer is written by the
// flusher's threads while pairs go on coming, and when all buffers are written out at once
// (their bound reached, or the end) a few threads share the files, one file open on each.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "file_flusher.h"
#include "records.h"

namespace demultiplexer {

struct TreeWriterLimits {
  std::size_t file_buffer_bytes = std::size_t{1} << 16;  // a file's buffer is written at this size
  std::size_t total_buffer_bytes = std::size_t{96} << 20;  // all buffers together
  int flush_threads = 1;  // threads that write all buffers out at once
};

class TreeWriter {
 public:
  TreeWriter(const std::string& out_dir, bool uniform, const TreeWriterLimits& limits = {});
  TreeWriter(const TreeWriter&) = delete;
  TreeWriter& operator=(const TreeWriter&) = delete;

  struct FilePair;

  // Appends the pair's records to its R1 and R2 files (a pair's files are created, or opened
  // as an append would, when it is the first to use them). With `uniform`, an RF pair is
  // written with its reads exchanged and a pair without a locus is not written. When the files
  // of a pair cannot be created, "Can not create output file" is printed on standard error with
  // the file and the system error, and neither that pair nor any later one is written. The
  // first pair that appends to a file of an earlier run prints a warning naming the folder.
  void add(const PE_Read& pair) { write(pair, files_of(pair)); }

  // add() in two steps that may run on two threads, each taking the pairs in run order: the
  // pair's files, created or opened when it is the first to use them (null when the pair is
  // not to be written because its files, or an earlier pair's, could not be created), then
  // the records into their buffers.
  FilePair* files_of(const PE_Read& pair);
  void write(const PE_Read& pair, FilePair* files);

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
  void append(FilePair& files, int side, const std::string& id, const ReadText& read);
  void write_out(FilePair& files, int side, bool release);
  void write_out_all(bool release);

  std::string out_dir_;
  bool uniform_;
  TreeWriterLimits limits_;
  // The side of files_of().
  bool stopped_ = false;
  bool warned_appending_ = false;
  std::string stem_;  // scratch
  std::unordered_map<std::string, std::unique_ptr<FilePair>> file_of_stem_;
  // The side of write().
  std::vector<FilePair*> written_;  // the files write() has taken records for
  std::size_t buffered_ = 0;        // the capacity of every buffer, added up
  FileFlusher flusher_;             // writes the buffers that fill up while pairs come
};

}  // namespace demultiplexer

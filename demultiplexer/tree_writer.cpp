#include "demultiplexer/tree_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "demultiplexer/file_flusher.h"
#include "demultiplexer/output_tree.h"

namespace demultiplexer {

TreeWriter::TreeWriter(const std::string& out_dir, const FileKeys& keys, toolkit::Console& console,
                       const TreeWriterLimits& limits, bool with_r2, bool gzip)
    : out_dir_(out_dir),
      keys_(keys),
      console_(console),
      limits_(limits),
      sides_(with_r2 ? 2 : 1),
      gzip_(gzip),
      row_storage_(keys.rows()),
      rows_(std::make_unique<std::atomic<std::atomic<FilePair*>*>[]>(keys.rows())),
      flusher_(limits.flush_threads, limits.block_bytes,
               limits.total_buffer_bytes / std::max<std::size_t>(1, limits.block_bytes), gzip) {}

std::atomic<TreeWriter::FilePair*>& TreeWriter::slot(const FileKey& key) {
  std::atomic<FilePair*>* row = rows_[key.row].load(std::memory_order_acquire);
  if (!row) {
    std::lock_guard<std::mutex> lock(mutex_);
    row = rows_[key.row].load(std::memory_order_relaxed);
    if (!row) {
      row_storage_[key.row] = std::make_unique<std::atomic<FilePair*>[]>(keys_.names(key.row));
      row = row_storage_[key.row].get();
      rows_[key.row].store(row, std::memory_order_release);
    }
  }
  return row[key.name];
}

TreeWriter::FilePair& TreeWriter::files_of(const FileKey& key, const ReadPair& pair) {
  std::atomic<FilePair*>& slot_of_key = slot(key);
  if (FilePair* files = slot_of_key.load(std::memory_order_acquire)) return *files;
  std::string stem;
  output_stem(pair, out_dir_, stem);
  FilePair* files = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    files = slot_of_key.load(std::memory_order_relaxed);
    if (files) return *files;
    auto [found, made] = file_of_stem_.try_emplace(stem);
    if (made) {
      found->second = std::make_unique<FilePair>();
      found->second->number = file_of_stem_.size() - 1;
      found->second->path[0] = r1_path(stem, gzip_);
      if (sides_ == 2) found->second->path[1] = r2_path(stem, gzip_);
    }
    files = found->second.get();
    slot_of_key.store(files, std::memory_order_release);
    if (!made) return *files;
  }
  // Made ahead of the pairs' turn, so that the files of later pairs are created by several
  // threads at once; finish() removes them again when an earlier pair's files fail.
  files->open = open_file_pair(stem, out_dir_, sides_ == 2, gzip_);
  files->opened.store(true, std::memory_order_release);
  files->opened.notify_all();
  return *files;
}

TreeWriter::FilePair* TreeWriter::admit(FilePair& files) {
  if (stopped_) return nullptr;
  if (files.taken) return &files;
  files.taken = true;
  files.opened.wait(false, std::memory_order_acquire);
  if (files.open.existed && !warned_appending_) {
    warn_appending(out_dir_, console_);
    warned_appending_ = true;
  }
  if (!files.open.opened) {
    report_create_failure(files.open, console_);
    stopped_ = true;
    return nullptr;
  }
  return &files;
}

void TreeWriter::write(FilePair& pair_files, std::string_view r1_record,
                       std::string_view r2_record) {
  FilePair* files = admit(pair_files);
  if (!files || r1_record.empty()) return;
  if (!files->written) {
    files->written = true;
    written_.push_back(files);
  }
  append(*files, 0, r1_record);
  if (sides_ == 2) append(*files, 1, r2_record);
}

void TreeWriter::append(FilePair& files, int side, std::string_view record) {
  BlockChain& chain = files.buffer[side];
  const std::size_t block_bytes = flusher_.block_bytes();
  while (!record.empty()) {
    if (chain.empty() || chain.last->size == block_bytes) {
      // When the free blocks run low, all buffers are handed over at once (each file's in one
      // open) and the pairs go on into the blocks left and those that come back. When every
      // block holds bytes, the next one is one being written, or, when none is, they are all
      // handed over.
      bool running_low = false;
      OutputBlock* block = flusher_.try_block(running_low);
      if (running_low) hand_over_all();
      if (!block) block = flusher_.wait_block();
      if (!block) {
        hand_over_all();
        block = flusher_.wait_block();
      }
      if (chain.empty())
        chain.first = block;
      else
        chain.last->next = block;
      chain.last = block;
    }
    OutputBlock& last = *chain.last;
    const std::size_t n = std::min(record.size(), block_bytes - last.size);
    std::memcpy(last.data + last.size, record.data(), n);
    last.size += n;
    chain.bytes += n;
    record.remove_prefix(n);
  }
  if (chain.bytes >= limits_.file_buffer_bytes)
    flusher_.append(files.number, files.path[side], chain);
}

void TreeWriter::hand_over_all() {
  for (FilePair* files : written_)
    for (int side = 0; side < sides_; ++side)
      flusher_.append(files->number, files->path[side], files->buffer[side]);
}

bool TreeWriter::finish() {
  hand_over_all();
  flusher_.drain();
  flusher_.give_back_memory();
  if (!stopped_) return true;
  // The files that no pair up to the failing one used were made ahead of their turn.
  for (const auto& [stem, files] : file_of_stem_) {
    if (files->taken) continue;
    for (int side = 0; side < 2; ++side)
      if (files->open.created[side]) ::unlink(files->path[side].c_str());
  }
  return false;
}

}  // namespace demultiplexer

#include "tree_writer.h"

#include <algorithm>
#include <string_view>

#include "file_flusher.h"
#include "output_tree.h"
#include "toolkit/parallel.h"

namespace demultiplexer {

TreeWriter::TreeWriter(const std::string& out_dir, const FileKeys& keys,
                       const TreeWriterLimits& limits)
    : out_dir_(out_dir),
      keys_(keys),
      limits_(limits),
      file_of_key_(keys.rows()),
      flusher_(limits.flush_threads,
               4 * static_cast<std::size_t>(std::max(1, limits.flush_threads))) {}

TreeWriter::FilePair* TreeWriter::files_of(const FileKey& key, const PE_Read& pair) {
  if (stopped_) return nullptr;
  std::vector<FilePair*>& row = file_of_key_[key.row];
  if (row.empty()) row.assign(keys_.names(key.row), nullptr);
  FilePair*& slot = row[key.name];
  if (slot) return slot;
  output_stem(pair, out_dir_, stem_);
  auto found = file_of_stem_.find(stem_);
  if (found != file_of_stem_.end()) return slot = found->second.get();
  // The first pair of these files opens both as an append would, R1 first; when one of them
  // cannot be opened, no later pair is written and no later file is made.
  const FilePairOpen opened = open_file_pair(stem_, out_dir_);
  if (opened.existed && !warned_appending_) {
    warn_appending(out_dir_);
    warned_appending_ = true;
  }
  if (!opened.opened) {
    report_create_failure(opened);
    stopped_ = true;
    return nullptr;
  }
  auto files = std::make_unique<FilePair>();
  files->number = file_of_stem_.size();
  files->path[0] = r1_path(stem_);
  files->path[1] = r2_path(stem_);
  return slot = file_of_stem_.emplace(stem_, std::move(files)).first->second.get();
}

void TreeWriter::write(FilePair* files, std::string_view r1_record, std::string_view r2_record) {
  if (!files || r1_record.empty()) return;
  if (!files->written) {
    files->written = true;
    written_.push_back(files);
  }
  append(*files, 0, r1_record);
  append(*files, 1, r2_record);
  if (buffered_ > limits_.total_buffer_bytes) write_out_all();
}

void TreeWriter::append(FilePair& files, int side, std::string_view record) {
  std::string& buffer = files.buffer[side];
  const std::size_t capacity = buffer.capacity();
  buffer.append(record);
  buffered_ += buffer.capacity() - capacity;
  if (buffer.size() >= limits_.file_buffer_bytes) {
    // A full buffer goes to the flusher, which hands back an empty one of the same kind.
    const std::size_t full = buffer.capacity();
    flusher_.append(files.number, files.path[side], buffer);
    buffered_ = buffered_ - full + buffer.capacity();
  }
}

void TreeWriter::write_out_all() {
  flusher_.drain();
  // Each file's buffers are written by one thread, so every file keeps its records in order.
  toolkit::parallel_for(written_.size(), limits_.flush_threads, 16,
                        [&](std::size_t begin, std::size_t end, std::size_t) {
                          for (std::size_t k = begin; k < end; ++k)
                            for (int side = 0; side < 2; ++side)
                              if (!written_[k]->buffer[side].empty())
                                append_to_file(written_[k]->path[side], written_[k]->buffer[side]);
                        });
  for (FilePair* files : written_) {
    for (std::string& buffer : files->buffer) {
      buffered_ -= buffer.capacity();
      std::string().swap(buffer);
      buffered_ += buffer.capacity();
    }
  }
}

bool TreeWriter::finish() {
  write_out_all();
  return !stopped_;
}

}  // namespace demultiplexer

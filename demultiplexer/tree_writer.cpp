#include "tree_writer.h"

#include <algorithm>
#include <string_view>

#include "file_flusher.h"
#include "output_tree.h"
#include "toolkit/parallel.h"

namespace demultiplexer {

TreeWriter::TreeWriter(const std::string& out_dir, bool uniform, const TreeWriterLimits& limits)
    : out_dir_(out_dir),
      uniform_(uniform),
      limits_(limits),
      flusher_(limits.flush_threads,
               4 * static_cast<std::size_t>(std::max(1, limits.flush_threads))) {}

TreeWriter::FilePair* TreeWriter::files_of(const PE_Read& pair) {
  if (stopped_) return nullptr;
  output_stem(pair, out_dir_, stem_);
  auto found = file_of_stem_.find(stem_);
  if (found != file_of_stem_.end()) return found->second.get();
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
  return file_of_stem_.emplace(stem_, std::move(files)).first->second.get();
}

void TreeWriter::write(const PE_Read& pair, FilePair* files) {
  if (!files) return;
  if (uniform_ && pair.orientation == Orientation::None) return;
  if (!files->written) {
    files->written = true;
    written_.push_back(files);
  }
  const bool exchange = uniform_ && pair.orientation == Orientation::RF;
  append(*files, 0, pair.read_id, exchange ? pair.r2 : pair.r1);
  append(*files, 1, pair.read_id, exchange ? pair.r1 : pair.r2);
  if (buffered_ > limits_.total_buffer_bytes) write_out_all(true);
}

void TreeWriter::append(FilePair& files, int side, const std::string& id, const ReadText& read) {
  std::string& buffer = files.buffer[side];
  const std::size_t capacity = buffer.capacity();
  const std::string_view seq = read.sequence();
  const std::string_view qual = read.quality();
  buffer.append(id).append(1, '\n').append(seq).append("\n+\n").append(qual).append(1, '\n');
  buffered_ += buffer.capacity() - capacity;
  if (buffer.size() >= limits_.file_buffer_bytes) {
    // A full buffer goes to the flusher, which hands back an empty one of the same kind.
    const std::size_t full = buffer.capacity();
    flusher_.append(files.number, files.path[side], buffer);
    buffered_ = buffered_ - full + buffer.capacity();
  }
}

void TreeWriter::write_out(FilePair& files, int side, bool release) {
  std::string& buffer = files.buffer[side];
  if (!buffer.empty()) {
    append_to_file(files.path[side], buffer);
    buffer.clear();
  }
  if (release) {
    buffered_ -= buffer.capacity();
    std::string().swap(buffer);
    buffered_ += buffer.capacity();
  }
}

void TreeWriter::write_out_all(bool release) {
  flusher_.drain();
  // Each file's buffer is written by one thread, so every file keeps its records in order.
  toolkit::parallel_for(written_.size(), limits_.flush_threads, 16,
                        [&](std::size_t begin, std::size_t end, std::size_t) {
                          for (std::size_t k = begin; k < end; ++k) {
                            write_out(*written_[k], 0, false);
                            write_out(*written_[k], 1, false);
                          }
                        });
  if (!release) return;
  for (FilePair* files : written_) {
    for (std::string& buffer : files->buffer) {
      buffered_ -= buffer.capacity();
      std::string().swap(buffer);
      buffered_ += buffer.capacity();
    }
  }
}

bool TreeWriter::finish() {
  write_out_all(true);
  return !stopped_;
}

}  // namespace demultiplexer

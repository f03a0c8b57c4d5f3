#include "tree_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "output_tree.h"
#include "toolkit/fatal.h"
#include "toolkit/output_file.h"

namespace demultiplexer {

TreeWriter::TreeWriter(const std::string& out_dir, bool uniform, const TreeWriterLimits& limits)
    : out_dir_(out_dir), uniform_(uniform), limits_(limits) {}

void TreeWriter::add(const PE_Read& pair) {
  if (stopped_) return;
  output_stem(pair, out_dir_, stem_);
  auto found = file_of_stem_.find(stem_);
  if (found == file_of_stem_.end()) {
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
      return;
    }
    FilePair files;
    files.path[0] = r1_path(stem_);
    files.path[1] = r2_path(stem_);
    found = file_of_stem_.emplace(stem_, files_.size()).first;
    files_.push_back(std::move(files));
  }
  if (uniform_ && pair.orientation == Orientation::None) return;
  const bool exchange = uniform_ && pair.orientation == Orientation::RF;
  FilePair& files = files_[found->second];
  append(files, 0, pair.read_id, exchange ? pair.r2 : pair.r1);
  append(files, 1, pair.read_id, exchange ? pair.r1 : pair.r2);
  if (buffered_ > limits_.total_buffer_bytes) write_out_all(true);
}

void TreeWriter::append(FilePair& files, int side, const std::string& id, const ReadText& read) {
  std::string& buffer = files.buffer[side];
  const std::size_t capacity = buffer.capacity();
  const std::string_view seq = read.sequence();
  const std::string_view qual = read.quality();
  buffer.append(id).append(1, '\n').append(seq).append("\n+\n").append(qual).append(1, '\n');
  buffered_ += buffer.capacity() - capacity;
  if (buffer.size() >= limits_.file_buffer_bytes) write_out(files, side, false);
}

void TreeWriter::write_out(FilePair& files, int side, bool release) {
  std::string& buffer = files.buffer[side];
  if (!buffer.empty()) {
    std::unique_ptr<toolkit::OutputFile> out = toolkit::OutputFile::open(
        files.path[side], toolkit::OutputFile::Mode::Append, output_links);
    if (!out) {
      int error = errno;
      toolkit::dief(1, "Can not open output file %s again for writing: %s\n",
                    files.path[side].c_str(), std::strerror(error));
    }
    out->write(buffer);
    out->close();
    buffer.clear();
  }
  if (release) {
    buffered_ -= buffer.capacity();
    std::string().swap(buffer);
    buffered_ += buffer.capacity();
  }
}

void TreeWriter::write_out_all(bool release) {
  for (FilePair& files : files_) {
    write_out(files, 0, release);
    write_out(files, 1, release);
  }
}

bool TreeWriter::finish() {
  write_out_all(true);
  return !stopped_;
}

}  // namespace demultiplexer

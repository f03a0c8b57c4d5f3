// Output of the simulator: text tables, and FASTQ streams written block by block, each block
// of a gzip file being one gzip member compressed on the thread that made the block.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <zlib.h>

#include "toolkit/output_file.h"

namespace simulator {

// Compresses one text at a time into a complete gzip member; its state is reused.
class Compressor {
 public:
  explicit Compressor(int level);
  ~Compressor();
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
  void pack(std::string_view text, std::string& out);

 private:
  z_stream z_{};
};

// A block's text for one file and, for a gzip file, its packed form.
struct Chunk {
  std::string text;
  std::string packed;
  void finish(Compressor* compressor) {
    if (compressor && !text.empty()) compressor->pack(text, packed);
  }
  std::string_view bytes(bool gzip) const {
    return gzip ? std::string_view(packed) : std::string_view(text);
  }
  void clear() {
    text.clear();
    packed.clear();
  }
};

// Opens `path` for writing or ends the process with a message naming it.
std::unique_ptr<toolkit::OutputFile> create_file(const std::string& path);
std::unique_ptr<toolkit::OutputFile> append_file(const std::string& path);
// Writes a whole small file.
void write_text_file(const std::string& path, std::string_view text);

// Appends one FASTQ record.
inline void append_fastq(std::string& out, std::string_view id, std::string_view comment,
                         std::string_view seq, std::string_view qual) {
  out.push_back('@');
  out.append(id);
  if (!comment.empty()) {
    out.push_back(' ');
    out.append(comment);
  }
  out.push_back('\n');
  out.append(seq);
  out.append("\n+\n");
  out.append(qual);
  out.push_back('\n');
}

}  // namespace simulator

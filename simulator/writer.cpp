/*
 * Packs text into gzip members and opens or writes output files, ending the process when zlib or
 * an open call fails, so callers get either a usable result or no return. A Compressor holds one
 * z_stream for its whole life, and pack resets it before each text.
 */
#include "simulator/writer.h"

#include <cerrno>
#include <cstring>

#include "toolkit/fatal.h"
#include "toolkit/output_file.h"

namespace simulator {

Compressor::Compressor(int level) {
  // Window bits 15 + 16: a gzip header and trailer around the deflate data.
  if (deflateInit2(&z_, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    toolkit::die(1, "ampsim: cannot start gzip compression\n");
}

Compressor::~Compressor() { deflateEnd(&z_); }

void Compressor::pack(std::string_view text, std::string& out) {
  if (deflateReset(&z_) != Z_OK) toolkit::die(1, "ampsim: gzip compression failed\n");
  // deflateBound gives room for the worst case, so one deflate call with Z_FINISH can take in the
  // whole text and end the member; any result but Z_STREAM_END is fatal.
  out.resize(deflateBound(&z_, static_cast<uLong>(text.size())));
  z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z_.avail_in = static_cast<uInt>(text.size());
  z_.next_out = reinterpret_cast<Bytef*>(out.data());
  z_.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z_, Z_FINISH) != Z_STREAM_END) toolkit::die(1, "ampsim: gzip compression failed\n");
  // Drops the unused tail: 100 bytes of room with 60 left over give a 40-byte member.
  out.resize(out.size() - z_.avail_out);
}

std::unique_ptr<toolkit::OutputFile> create_file(const std::string& path) {
  std::unique_ptr<toolkit::OutputFile> f =
      toolkit::OutputFile::open(path, toolkit::OutputFile::Mode::Truncate);
  if (!f) toolkit::dief(1, "ampsim: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
  return f;
}

std::unique_ptr<toolkit::OutputFile> append_file(const std::string& path) {
  std::unique_ptr<toolkit::OutputFile> f =
      toolkit::OutputFile::open(path, toolkit::OutputFile::Mode::Append);
  if (!f) toolkit::dief(1, "ampsim: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
  return f;
}

void write_text_file(const std::string& path, std::string_view text) {
  std::unique_ptr<toolkit::OutputFile> f = create_file(path);
  f->write(text);
  f->close();
}

}  // namespace simulator

/*
 * Compresses chunks into gzip members with ISA-L and writes them to a descriptor. The first add()
 * after a finished member starts a new one, and last = true closes it. Between calls, compressed
 * bytes may wait in out_, so a member's calls need the same descriptor.
 */
#include "toolkit/gzip_members.h"

#include <isa-l/igzip_lib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace toolkit {

namespace {

// The level buffer's size in the constructor belongs to this level; change both together.
constexpr int fast_level = 1;
constexpr std::size_t out_bytes = std::size_t{1} << 17;

}  // namespace

GzipMembers::GzipMembers()
    : stream_(std::make_unique<isal_zstream>()),
      level_buffer_(ISAL_DEF_LVL1_DEFAULT),
      out_(out_bytes) {
  isal_deflate_init(stream_.get());
}

GzipMembers::~GzipMembers() = default;

int GzipMembers::write_out(int fd) {
  const unsigned char* data = out_.data();
  std::size_t left = out_used_;
  out_used_ = 0;
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write may be partial: if 100000 of 131072 bytes are taken, the next round sends 31072.
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

int GzipMembers::add(int fd, const char* data, std::size_t size, bool last) {
  isal_zstream& z = *stream_;
  if (!in_member_) {
    isal_deflate_reset(&z);
    z.level = fast_level;
    z.level_buf = level_buffer_.data();
    z.level_buf_size = static_cast<std::uint32_t>(level_buffer_.size());
    z.gzip_flag = IGZIP_GZIP;
    z.flush = NO_FLUSH;
    in_member_ = true;
  }
  z.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(data));
  z.avail_in = static_cast<std::uint32_t>(size);
  z.end_of_stream = last ? 1 : 0;
  for (;;) {
    z.next_out = out_.data() + out_used_;
    z.avail_out = static_cast<std::uint32_t>(out_.size() - out_used_);
    if (isal_deflate(&z) != COMP_OK) throw std::runtime_error("gzip compression failed");
    out_used_ = out_.size() - z.avail_out;
    // Consumed input is enough in mid-member, but the last call must go on until the trailer is
    // out too.
    const bool done = last ? z.internal_state.state == ZSTATE_END : z.avail_in == 0;
    if (out_used_ == out_.size() || (done && last)) {
      if (const int error = write_out(fd)) {
        // The member is abandoned: the next add() starts afresh, though bytes already written stay
        // in the file.
        in_member_ = false;
        return error;
      }
    }
    if (done) break;
  }
  if (last) in_member_ = false;
  return 0;
}

}  // namespace toolkit

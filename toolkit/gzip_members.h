// Bytes compressed into gzip members with ISA-L at its fast level (1) and written to a file
// descriptor as they come. Each member ends where the caller says, so that a file appended to
// member by member stays one valid (multi-member) gzip file. One compressor per thread; its
// memory (about half a megabyte) is fixed, whatever the members' sizes.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

struct isal_zstream;

namespace toolkit {

class GzipMembers {
 public:
  GzipMembers();
  ~GzipMembers();
  GzipMembers(const GzipMembers&) = delete;
  GzipMembers& operator=(const GzipMembers&) = delete;

  // Compresses `size` bytes at `data` into the member being written to `fd` (a new one when
  // none is open); `last` ends the member, and the next call starts another. Returns 0, or the
  // errno of a write that failed (the member is then abandoned).
  int add(int fd, const char* data, std::size_t size, bool last);

 private:
  int write_out(int fd);

  std::unique_ptr<isal_zstream> stream_;
  std::vector<unsigned char> level_buffer_;
  std::vector<unsigned char> out_;
  std::size_t out_used_ = 0;
  bool in_member_ = false;
};

}  // namespace toolkit

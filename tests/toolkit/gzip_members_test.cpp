// GzipMembers against zlib and the project's reader: members of every size, made of pieces of
// every size, compressible or not (so that a member's output outgrows the output buffer), read
// back as the bytes given, member by member.
#include "toolkit/gzip_members.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "test_support.h"
#include "toolkit/input_stream.h"

namespace {

using test_support::TempDir;

// The number of gzip members of the file and their inflated bytes, by zlib.
int count_members(const std::string& packed, std::string& text) {
  int members = 0;
  for (std::size_t at = 0; at < packed.size(); ++members) {
    z_stream z{};
    inflateInit2(&z, 16 + 15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data() + at));
    z.avail_in = static_cast<uInt>(packed.size() - at);
    std::vector<char> buffer(1 << 16);
    int rc = Z_OK;
    while (rc == Z_OK) {
      z.next_out = reinterpret_cast<Bytef*>(buffer.data());
      z.avail_out = static_cast<uInt>(buffer.size());
      rc = inflate(&z, Z_NO_FLUSH);
      text.append(buffer.data(), buffer.size() - z.avail_out);
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return -1;
    at = packed.size() - z.avail_in;
  }
  return members;
}

TEST(GzipMembers, MembersReadBackAsTheBytesGiven) {
  std::mt19937 rng(7);
  const struct {
    const char* name;
    bool random_bytes;  // incompressible: a member's output outgrows the output buffer
    std::size_t member_bytes;
  } cases[] = {
      {"one byte", false, 1},
      {"FASTQ-like text, 64 kB", false, 1 << 16},
      {"random bytes, 64 kB", true, 1 << 16},
      {"random bytes, 1 MB", true, 1 << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "out.gz";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    toolkit::GzipMembers gzip;
    std::string given;
    const int members = 3;
    for (int m = 0; m < members; ++m) {
      std::string member(c.member_bytes, '\0');
      for (char& ch : member)
        ch = c.random_bytes ? static_cast<char>(rng()) : "ACGT\n@+IF"[rng() % 9];
      // Given in pieces of random sizes, the last piece ending the member.
      for (std::size_t at = 0; at < member.size();) {
        const std::size_t n = std::min<std::size_t>(member.size() - at, 1 + rng() % 5000);
        ASSERT_EQ(gzip.add(fd, member.data() + at, n, at + n == member.size()), 0);
        at += n;
      }
      given += member;
    }
    ASSERT_EQ(::close(fd), 0);
    std::string text;
    EXPECT_EQ(count_members(test_support::read_file(path), text), members);
    EXPECT_EQ(text, given);
    auto in = toolkit::InputStream::open(path);
    ASSERT_TRUE(in);
    std::string read;
    in->append_until(read, toolkit::InputStream::ByteSet{});
    EXPECT_EQ(read, given);
  }
}

TEST(GzipMembers, AWriteErrorIsReturned) {
  const int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  toolkit::GzipMembers gzip;
  const std::string text(1000, 'A');
  EXPECT_EQ(gzip.add(fd, text.data(), text.size(), true), ENOSPC);
  ::close(fd);
}

}  // namespace

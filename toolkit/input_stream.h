// Byte input from a plain or gzip-compressed file or byte buffer (recognised by its magic
// bytes; every member of a multi-member file is read). One byte at a time with at most one byte of
// push-back, at the speed of a buffered read. A read error, truncated or corrupt gzip data prints a
// message naming the file on standard error and ends the process with status 1. Gzip input may be
// inflated ahead on a thread of its own (GzipReadAhead::On); the bytes and the failures stay the
// same, a failure being reported on the reading thread once it has read every byte before it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

class GzipDecoder;
class ReadAhead;

enum class GzipEngine { Isal, Zlib };
// Off: gzip input is inflated by the reading thread as it reads. On: a thread owned by the
// stream inflates up to a few buffers ahead of the reader (plain input is read as with Off).
enum class GzipReadAhead { Off, On };

class InputStream {
 public:
  // Returns null when the file cannot be opened (errno tells why).
  static std::unique_ptr<InputStream> open(const std::string& path);
  // Same, choosing the inflate engine; used by the benchmark and the tests.
  static std::unique_ptr<InputStream> open(const std::string& path, GzipEngine engine,
                                           GzipReadAhead read_ahead = GzipReadAhead::Off);
  // Same with the default engine.
  static std::unique_ptr<InputStream> open(const std::string& path, GzipReadAhead read_ahead);
  // A stream over bytes held in memory (plain or gzip), reported under `name` in messages.
  static std::unique_ptr<InputStream> from_bytes(std::string bytes, std::string name,
                                                 GzipEngine engine = GzipEngine::Isal);
  ~InputStream();
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  static constexpr int end_of_input = -1;
  static constexpr int limit_reached = -2;
  using ByteSet = std::array<bool, 256>;

  // The next byte (0..255), or end_of_input, which also sets the end-of-input flag.
  int get() {
    if (pos_ < end_) return buf_[pos_++];
    return refill();
  }
  // Pushes back the byte just read; pushing back end_of_input does nothing. Clears the flag.
  void unget(int c) {
    if (c == end_of_input) return;
    buf_[--pos_] = static_cast<unsigned char>(c);
    eof_ = false;
  }
  // Appends to `out` the bytes in front of the first byte that is in `stop`, at most `limit`
  // of them. Returns that byte, left unread; limit_reached when `limit` bytes were appended
  // first; end_of_input (flag set) when the input ended first. Reads whole buffers at a time.
  int append_until(std::string& out, const ByteSet& stop, std::size_t limit = SIZE_MAX) {
    for (;;) {
      if (pos_ == end_ && !fill()) return end_of_input;
      const unsigned char* begin = buf_ + pos_;
      std::size_t room = end_ - pos_;
      std::size_t take = room < limit ? room : limit;
      std::size_t k = 0;
      while (k < take && !stop[begin[k]]) ++k;
      out.append(reinterpret_cast<const char*>(begin), k);
      pos_ += k;
      limit -= k;
      if (k < take) return begin[k];
      if (limit == 0) return limit_reached;
    }
  }
  // True once a read has met the end of the input (and nothing was pushed back since).
  bool eof() const { return eof_; }
  bool is_gzip() const { return gzip_ != nullptr; }
  const std::string& path() const { return path_; }
  // The processor time spent by the thread that inflated ahead, known once the end of the input
  // was read; 0 for a stream without one.
  double inflate_seconds() const;

 private:
  InputStream(int fd, std::string path);
  void start(GzipEngine engine);
  void start_read_ahead();
  int refill();
  bool fill();
  std::size_t read_raw(unsigned char* into, std::size_t room);
  // Raises a failure met while reading or inflating; report() prints it and ends the process,
  // on the reading thread once it reaches the failure.
  [[noreturn]] void fail(const std::string& what) const;
  [[noreturn]] void report(const std::string& what) const;
  friend class GzipDecoder;

  int fd_;
  std::string path_;
  std::vector<unsigned char> own_;  // the buffer of a stream that reads on its own thread
  unsigned char* buf_;              // own_ or a read-ahead buffer; buf_[0] is kept free so a
                                    // push-back always fits
  std::size_t pos_ = 1;
  std::size_t end_ = 1;
  bool eof_ = false;
  std::unique_ptr<GzipDecoder> gzip_;
  std::unique_ptr<ReadAhead> ahead_;  // declared after gzip_: its thread stops before gzip_ goes
  std::string memory_;                // the bytes of a stream made by from_bytes (fd_ is then -1)
  std::size_t memory_pos_ = 0;
};

// The set of the bytes in `members`, for append_until.
constexpr InputStream::ByteSet make_byte_set(std::string_view members) {
  InputStream::ByteSet set{};
  for (char c : members) set[static_cast<unsigned char>(c)] = true;
  return set;
}

}  // namespace toolkit

#include "toolkit/input_stream.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include "toolkit/fatal.h"
#include "toolkit/parallel.h"

namespace toolkit {

namespace {
constexpr std::size_t buffer_size = 1 << 18;
constexpr unsigned char gzip_magic[2] = {0x1f, 0x8b};
// Buffers of inflated bytes between the inflating thread and the reader; the reader holds one.
constexpr std::size_t read_ahead_buffers = 8;

// A failure met while reading or inflating, reported by the reading thread once it reaches it
// (it may be met on the inflating thread, ahead of the reader).
struct ReadFailure {
  std::string what;
};
}  // namespace

// Inflates the members of a gzip file one after the other. The compressed bytes come from the
// stream's file; decoded bytes go where the stream asks.
class GzipDecoder {
 public:
  GzipDecoder(InputStream& owner, std::vector<unsigned char> first_bytes)
      : owner_(owner), in_(std::move(first_bytes)) {
    in_.resize(buffer_size);
  }
  virtual ~GzipDecoder() = default;
  // Fills up to `room` bytes; 0 means the last member ended cleanly.
  virtual std::size_t decode(unsigned char* out, std::size_t room) = 0;

 protected:
  // Reads more compressed input; returns false at the end of the file.
  bool refill_input(const unsigned char*& next, std::size_t& avail) {
    std::size_t n = owner_.read_raw(in_.data(), in_.size());
    next = in_.data();
    avail = n;
    return n > 0;
  }
  // After a member's end: true when another member follows, false at a clean end of file.
  bool next_member_follows(const unsigned char*& next, std::size_t& avail) {
    for (;;) {
      while (avail > 0 && *next == 0) {  // zero padding after the last member is tolerated
        ++next;
        --avail;
        padding_ = true;
      }
      if (avail == 0 && !refill_input(next, avail)) return false;
      if (avail == 0) continue;
      if (*next == 0) continue;
      if (padding_ || *next != gzip_magic[0]) fail("unexpected data after gzip member");
      return true;
    }
  }
  [[noreturn]] void fail(const std::string& what) const { owner_.fail(what); }
  [[noreturn]] void truncated() { fail("truncated gzip data (unexpected end of file)"); }

  InputStream& owner_;
  std::vector<unsigned char> in_;
  bool padding_ = false;
};

namespace {

class IsalDecoder final : public GzipDecoder {
 public:
  IsalDecoder(InputStream& owner, std::vector<unsigned char> first_bytes, std::size_t first_count)
      : GzipDecoder(owner, std::move(first_bytes)) {
    isal_inflate_init(&state_);
    state_.crc_flag = ISAL_GZIP;
    state_.next_in = in_.data();
    state_.avail_in = static_cast<uint32_t>(first_count);
  }

  std::size_t decode(unsigned char* out, std::size_t room) override {
    if (done_) return 0;
    state_.next_out = out;
    state_.avail_out = static_cast<uint32_t>(room);
    while (state_.avail_out == room) {
      if (state_.block_state == ISAL_BLOCK_FINISH) {
        const unsigned char* next = state_.next_in;
        std::size_t avail = state_.avail_in;
        if (!next_member_follows(next, avail)) {
          done_ = true;
          break;
        }
        isal_inflate_reset(&state_);
        state_.crc_flag = ISAL_GZIP;
        state_.next_in = const_cast<unsigned char*>(next);
        state_.avail_in = static_cast<uint32_t>(avail);
      }
      if (state_.avail_in == 0) {
        const unsigned char* next = nullptr;
        std::size_t avail = 0;
        if (!refill_input(next, avail)) truncated();
        state_.next_in = const_cast<unsigned char*>(next);
        state_.avail_in = static_cast<uint32_t>(avail);
      }
      int rc = isal_inflate(&state_);
      if (rc < 0) fail(describe(rc));
      if (rc == ISAL_NEED_DICT) fail("corrupt gzip data (needs a preset dictionary)");
    }
    return room - state_.avail_out;
  }

 private:
  static const char* describe(int rc) {
    switch (rc) {
      case ISAL_INCORRECT_CHECKSUM: return "corrupt gzip data (checksum mismatch)";
      case ISAL_INVALID_WRAPPER:
      case ISAL_UNSUPPORTED_METHOD: return "corrupt gzip data (invalid gzip header)";
      default: return "corrupt gzip data (invalid compressed block)";
    }
  }
  inflate_state state_{};
  bool done_ = false;
};

class ZlibDecoder final : public GzipDecoder {
 public:
  ZlibDecoder(InputStream& owner, std::vector<unsigned char> first_bytes, std::size_t first_count)
      : GzipDecoder(owner, std::move(first_bytes)) {
    if (inflateInit2(&z_, 15 + 16) != Z_OK) die(1, "can not initialise gzip decompression\n");
    z_.next_in = in_.data();
    z_.avail_in = static_cast<uInt>(first_count);
  }
  ~ZlibDecoder() override { inflateEnd(&z_); }

  std::size_t decode(unsigned char* out, std::size_t room) override {
    if (done_) return 0;
    z_.next_out = out;
    z_.avail_out = static_cast<uInt>(room);
    while (z_.avail_out == room) {
      if (member_done_) {
        const unsigned char* next = z_.next_in;
        std::size_t avail = z_.avail_in;
        if (!next_member_follows(next, avail)) {
          done_ = true;
          break;
        }
        inflateReset(&z_);
        member_done_ = false;
        z_.next_in = const_cast<unsigned char*>(next);
        z_.avail_in = static_cast<uInt>(avail);
      }
      if (z_.avail_in == 0) {
        const unsigned char* next = nullptr;
        std::size_t avail = 0;
        if (!refill_input(next, avail)) truncated();
        z_.next_in = const_cast<unsigned char*>(next);
        z_.avail_in = static_cast<uInt>(avail);
      }
      int rc = inflate(&z_, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        member_done_ = true;
      } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
        fail(std::string("corrupt gzip data (") + (z_.msg ? z_.msg : "inflate error") + ")");
      }
    }
    return room - z_.avail_out;
  }

 private:
  z_stream z_{};
  bool member_done_ = false;
  bool done_ = false;
};

}  // namespace

// Inflates a gzip stream on a thread of its own into a ring of buffers allocated once. The
// thread makes the same decode calls as a reader inflating by itself would, so the bytes, and the
// point where a failure is met, are the same; a failure ends the ring after the bytes before it
// and is raised again on the reader by next().
class ReadAhead {
 public:
  explicit ReadAhead(GzipDecoder& decoder)
      : decoder_(decoder),
        bytes_(std::make_unique_for_overwrite<unsigned char[]>(read_ahead_buffers *
                                                               (buffer_size + 1))) {
    for (std::size_t k = 0; k < read_ahead_buffers; ++k)
      ring_.slots()[k].data = bytes_.get() + k * (buffer_size + 1);
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Starts the inflating thread; false when none could be started.
  bool start() {
    return !thread_.start([this] { run(); });
  }

  // Gives back the buffer taken before and takes the next one: its bytes start at data + 1.
  // Returns 0 at the end of the input; a failure of the inflating thread is raised here.
  std::size_t next(unsigned char*& data) {
    if (taken_) ring_.release(taken_);
    taken_ = ring_.pop();
    if (taken_) {
      data = taken_->data;
      return taken_->size;
    }
    thread_.wait();
    return 0;
  }

  // The processor time of the inflating thread, once next() has returned 0 or failed.
  double seconds() const { return seconds_.load(); }

 private:
  struct Buffer {
    unsigned char* data = nullptr;  // buffer_size + 1 bytes, the first kept for a push-back
    std::size_t size = 0;
  };

  // Tells the reader, however the thread ends, that no buffer follows the produced ones.
  class Finished {
   public:
    explicit Finished(ReadAhead& ahead) : ahead_(ahead) {}
    ~Finished() {
      ahead_.seconds_.store(thread_cpu_seconds());
      ahead_.ring_.close();
    }
    Finished(const Finished&) = delete;
    Finished& operator=(const Finished&) = delete;

   private:
    ReadAhead& ahead_;
  };

  void run() {
    const Finished finished(*this);
    while (Buffer* buffer = ring_.acquire()) {
      buffer->size = decoder_.decode(buffer->data + 1, buffer_size);
      if (buffer->size == 0 || !ring_.push(buffer)) return;
    }
  }

  GzipDecoder& decoder_;
  std::unique_ptr<unsigned char[]> bytes_;  // not filled: each buffer is written before it is read
  // A failure closes the ring after the buffers filled before it, which the reader still takes.
  SlotRing<Buffer> ring_{read_ahead_buffers};
  Buffer* taken_ = nullptr;  // the reader's, given back at the next call
  std::atomic<double> seconds_{0};
  // Last: destroying it stops and joins the thread before the members it uses go.
  toolkit::TaskGroup thread_{[this] { ring_.cancel(); }};
};

InputStream::InputStream(int fd, std::string path)
    : fd_(fd), path_(std::move(path)), own_(buffer_size + 1), buf_(own_.data()) {}

InputStream::~InputStream() {
  ahead_.reset();  // stops the inflating thread before the decoder it uses goes
  gzip_.reset();
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<InputStream> InputStream::open(const std::string& path) {
  return open(path, GzipEngine::Isal);
}

std::unique_ptr<InputStream> InputStream::open(const std::string& path, GzipReadAhead read_ahead) {
  return open(path, GzipEngine::Isal, read_ahead);
}

std::unique_ptr<InputStream> InputStream::open(const std::string& path, GzipEngine engine,
                                               GzipReadAhead read_ahead) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::unique_ptr<InputStream> in(new InputStream(fd, path));
  in->start(engine);
  if (read_ahead == GzipReadAhead::On && in->gzip_) in->start_read_ahead();
  return in;
}

std::unique_ptr<InputStream> InputStream::from_bytes(std::string bytes, std::string name,
                                                     GzipEngine engine) {
  std::unique_ptr<InputStream> in(new InputStream(-1, std::move(name)));
  in->memory_ = std::move(bytes);
  in->start(engine);
  return in;
}

void InputStream::start(GzipEngine engine) {
  // Look at the first bytes: gzip members start with the magic bytes 1f 8b.
  std::vector<unsigned char> first(buffer_size);
  std::size_t n = 0;
  try {
    while (n < 2) {
      std::size_t got = read_raw(first.data() + n, first.size() - n);
      if (got == 0) break;
      n += got;
    }
  } catch (const ReadFailure& failure) {
    report(failure.what);
  }
  if (n >= 2 && first[0] == gzip_magic[0] && first[1] == gzip_magic[1]) {
    if (engine == GzipEngine::Isal)
      gzip_ = std::make_unique<IsalDecoder>(*this, std::move(first), n);
    else
      gzip_ = std::make_unique<ZlibDecoder>(*this, std::move(first), n);
  } else {
    std::memcpy(buf_ + 1, first.data(), n);
    end_ = 1 + n;
  }
}

void InputStream::start_read_ahead() {
  auto ahead = std::make_unique<ReadAhead>(*gzip_);
  // Without a thread to be had, this stream inflates as it reads.
  if (ahead->start()) ahead_ = std::move(ahead);
}

std::size_t InputStream::read_raw(unsigned char* into, std::size_t room) {
  if (fd_ < 0) {
    std::size_t n = std::min(room, memory_.size() - memory_pos_);
    std::memcpy(into, memory_.data() + memory_pos_, n);
    memory_pos_ += n;
    return n;
  }
  for (;;) {
    ssize_t n = ::read(fd_, into, room);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) fail(std::string("read error: ") + std::strerror(errno));
  }
}

bool InputStream::fill() {
  if (eof_) return false;
  std::size_t n = 0;
  try {
    if (ahead_) {
      n = ahead_->next(buf_);
      if (n == 0) buf_ = own_.data();  // a push-back after the end goes to a buffer of our own
    } else {
      n = gzip_ ? gzip_->decode(buf_ + 1, buffer_size) : read_raw(buf_ + 1, buffer_size);
    }
  } catch (const ReadFailure& failure) {
    report(failure.what);
  }
  pos_ = 1;
  end_ = 1 + n;
  if (n == 0) eof_ = true;
  return n > 0;
}

double InputStream::inflate_seconds() const { return ahead_ ? ahead_->seconds() : 0; }

int InputStream::refill() { return fill() ? buf_[pos_++] : end_of_input; }

void InputStream::fail(const std::string& what) const { throw ReadFailure{what}; }

void InputStream::report(const std::string& what) const {
  dief(1, "Error reading %s: %s\n", path_.c_str(), what.c_str());
}

}  // namespace toolkit

#include "ReadFastQ.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "input_stream.h"
#include "lib.h"

namespace {

std::unique_ptr<InputStream> open_reads(const std::string& path) {
  std::unique_ptr<InputStream> in = InputStream::open(path);
  if (!in) {
    int error = errno;
    std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(error));
    std::puts("can not read FASTQ reads file");
    std::fflush(stdout);
    std::exit(1);
  }
  return in;
}

// One FASTQ record read with the toolkit's four-step protocol into reused strings.
struct RecordBuffers {
  std::string header;
  std::string seq;
  std::string separator;
  std::string qual;

  void read(InputStream& in) {
    fgetline(in, header);
    GetSeq(in, seq);
    fgetline(in, separator);
    GetSeqQual(in, static_cast<int>(seq.size()), qual);
  }
  bool well_formed() const {
    return !header.empty() && header[0] == '@' && !separator.empty() && separator[0] == '+';
  }
  // The header up to its first space; a tab belongs to the ID.
  std::string_view id() const {
    std::string_view h(header);
    return h.substr(0, h.find(' '));
  }
};

void warn_unpaired(std::string_view left, std::string_view right) {
  std::fputs("WARNING: read is not paired:\nleft: ", stdout);
  std::fwrite(left.data(), 1, left.size(), stdout);
  std::fputs("\nright: ", stdout);
  std::fwrite(right.data(), 1, right.size(), stdout);
  std::fputc('\n', stdout);
}

// Parses the records of one file on a thread of its own, in chunks, so that R1 and R2 are
// parsed side by side. The reader takes the records in file order, as the in-step protocol
// would read them. At most one chunk is parsed ahead of the one being taken, and that one is
// always completed, so how far a file is read past the point where pairing stopped (and thus
// whether damage there is reported) does not depend on timing.
class ChunkedRecords {
 public:
  explicit ChunkedRecords(std::unique_ptr<InputStream> in)
      : in_(std::move(in)), worker_([this] { produce(); }) {}
  ~ChunkedRecords() { finish(); }
  ChunkedRecords(const ChunkedRecords&) = delete;
  ChunkedRecords& operator=(const ChunkedRecords&) = delete;

  // Whether the file has another record (the stream was not at its end after the last one).
  bool has_next() {
    const Chunk& chunk = current();
    return index_ < chunk.count || !chunk.at_end;
  }
  // The next record; only after has_next() said there is one.
  const RecordBuffers& next() {
    if (index_ == current().count) advance();
    return current().records[index_++];
  }
  // Lets the parser complete the chunk it may be parsing, and waits for it.
  void finish() {
    if (!worker_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }

 private:
  static constexpr std::size_t chunk_size = 4096;
  struct Chunk {
    std::vector<RecordBuffers> records = std::vector<RecordBuffers>(chunk_size);
    std::size_t count = 0;
    bool at_end = false;
  };

  const Chunk& current() {
    if (!started_) {
      wait_ready(0);
      started_ = true;
    }
    return chunks_[taking_ % 2];
  }
  void advance() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      taken_ = taking_ + 1;
    }
    changed_.notify_all();
    ++taking_;
    index_ = 0;
    wait_ready(taking_);
  }
  void wait_ready(std::size_t chunk) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return ready_ > chunk; });
  }

  void produce() {
    for (std::size_t k = 0;; ++k) {
      {
        // Chunk k reuses the storage of chunk k - 2, which must have been taken; once the
        // reader has stopped, no chunk beyond the one that may already be due is started.
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return k < taken_ + 2 || stop_; });
        if (k >= taken_ + 2) return;
      }
      Chunk& chunk = chunks_[k % 2];
      chunk.count = 0;
      while (chunk.count < chunk_size && !in_->eof()) chunk.records[chunk.count++].read(*in_);
      chunk.at_end = in_->eof();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ready_ = k + 1;
      }
      changed_.notify_all();
      if (chunk.at_end) return;
    }
  }

  std::unique_ptr<InputStream> in_;
  Chunk chunks_[2];
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t ready_ = 0;  // chunks parsed
  std::size_t taken_ = 0;  // chunks the reader has finished with
  bool stop_ = false;
  std::size_t taking_ = 0;  // reader side: the chunk being taken and the next record in it
  std::size_t index_ = 0;
  bool started_ = false;
  std::thread worker_;
};

}  // namespace

PairList ReadsPEReads(const std::string& r1_path, const std::string& r2_path) {
  std::unique_ptr<InputStream> r1_in = open_reads(r1_path);
  std::unique_ptr<InputStream> r2_in = open_reads(r2_path);
  ChunkedRecords r1_records(std::move(r1_in));
  ChunkedRecords r2_records(std::move(r2_in));
  PairList pairs;
  long long rejected = 0;
  while (r1_records.has_next() && r2_records.has_next()) {
    const RecordBuffers& r1 = r1_records.next();
    const RecordBuffers& r2 = r2_records.next();
    if (!r1.well_formed() || !r2.well_formed()) {
      ++rejected;
      continue;
    }
    std::string_view id = r1.id();
    if (id != r2.id()) {
      warn_unpaired(id, r2.id());
      ++rejected;
      continue;
    }
    // Exact-size copies: the parsers' strings keep their capacity for later records.
    PE_Read& pair = pairs.emplace_back();
    pair.read_id.assign(id);
    pair.r1.load(std::string(r1.seq), std::string(r1.qual));
    pair.r2.load(std::string(r2.seq), std::string(r2.qual));
  }
  r1_records.finish();
  r2_records.finish();
  if (rejected != 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "filter %lld improperly formatted entry in left reads\n", rejected);
  }
  return pairs;
}

void free_reads(PairList& pairs) { PairList().swap(pairs); }

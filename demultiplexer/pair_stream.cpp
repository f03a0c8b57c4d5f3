#include "pair_stream.h"

#include <time.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <vector>

#include "toolkit/fatal.h"
#include "toolkit/input_stream.h"
#include "toolkit/text.h"

namespace demultiplexer {

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

namespace {

std::unique_ptr<toolkit::InputStream> open_reads(const std::string& path) {
  std::unique_ptr<toolkit::InputStream> in = toolkit::InputStream::open(path);
  if (!in) {
    int error = errno;
    std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(error));
    std::puts("can not read FASTQ reads file");
    toolkit::die(1, "");
  }
  return in;
}

// One FASTQ record read with the toolkit's four-step protocol into reused strings.
struct RecordBuffers {
  std::string header;
  std::string seq;
  std::string separator;
  std::string qual;

  void read(toolkit::InputStream& in) {
    toolkit::fgetline(in, header);
    toolkit::GetSeq(in, seq);
    toolkit::fgetline(in, separator);
    toolkit::GetSeqQual(in, static_cast<int>(seq.size()), qual);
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

}  // namespace

// Parses the records of one file on a thread of its own, in chunks. The pairing takes the
// records in file order, as the in-step protocol would read them. At most one chunk is parsed
// ahead of the one being taken, and that one is always completed, so how far a file is read
// past the point where pairing stopped (and thus whether damage there is reported) does not
// depend on timing.
class ChunkedRecords {
 public:
  ChunkedRecords(std::unique_ptr<toolkit::InputStream> in, std::size_t chunk_size,
                 std::atomic<double>& cpu_seconds)
      : in_(std::move(in)),
        chunk_size_(chunk_size == 0 ? 1 : chunk_size),
        cpu_seconds_(cpu_seconds),
        worker_([this] { produce(); }) {}
  ~ChunkedRecords() { finish(); }
  ChunkedRecords(const ChunkedRecords&) = delete;
  ChunkedRecords& operator=(const ChunkedRecords&) = delete;

  // Whether the file has another record (the stream was not at its end after the last one).
  bool has_next() {
    const Chunk& chunk = current();
    return index_ < chunk.count || !chunk.at_end;
  }
  // The next record; only after has_next() said there is one. The caller may take its strings.
  RecordBuffers& next() {
    if (index_ == current().count) advance();
    return chunks_[taking_ % 2].records[index_++];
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
  struct Chunk {
    std::vector<RecordBuffers> records;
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
    try {
      parse();
    } catch (const std::bad_alloc&) {
      toolkit::die(1, "out of memory while reading " + in_->path() + "\n");
    }
    cpu_seconds_.fetch_add(thread_cpu_seconds());
  }
  void parse() {
    for (std::size_t k = 0;; ++k) {
      {
        // Chunk k reuses the storage of chunk k - 2, which must have been taken; once the
        // reader has stopped, no chunk beyond the one that may already be due is started.
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return k < taken_ + 2 || stop_; });
        if (k >= taken_ + 2) return;
      }
      Chunk& chunk = chunks_[k % 2];
      if (chunk.records.size() < chunk_size_) chunk.records.resize(chunk_size_);
      chunk.count = 0;
      while (chunk.count < chunk_size_ && !in_->eof()) chunk.records[chunk.count++].read(*in_);
      chunk.at_end = in_->eof();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ready_ = k + 1;
      }
      changed_.notify_all();
      if (chunk.at_end) return;
    }
  }

  std::unique_ptr<toolkit::InputStream> in_;
  const std::size_t chunk_size_;
  std::atomic<double>& cpu_seconds_;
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

PairStream::PairStream(const std::string& r1_path, const std::string& r2_path,
                       std::size_t chunk_records) {
  std::unique_ptr<toolkit::InputStream> r1_in = open_reads(r1_path);
  std::unique_ptr<toolkit::InputStream> r2_in = open_reads(r2_path);
  r1_ = std::make_unique<ChunkedRecords>(std::move(r1_in), chunk_records, parser_seconds_);
  r2_ = std::make_unique<ChunkedRecords>(std::move(r2_in), chunk_records, parser_seconds_);
}

PairStream::~PairStream() = default;

bool PairStream::next(PE_Read& pair) {
  while (r1_->has_next() && r2_->has_next()) {
    RecordBuffers& r1 = r1_->next();
    RecordBuffers& r2 = r2_->next();
    if (!r1.well_formed() || !r2.well_formed()) {
      ++rejected_;
      continue;
    }
    std::string_view id = r1.id();
    if (id != r2.id()) {
      warn_unpaired(id, r2.id());
      ++rejected_;
      continue;
    }
    pair.read_id.assign(id);
    pair.r1.take(r1.seq, r1.qual);
    pair.r2.take(r2.seq, r2.qual);
    pair.locus = nullptr;
    pair.orientation = Orientation::None;
    pair.forward_index = nullptr;
    pair.reverse_index = nullptr;
    pair.sample = nullptr;
    return true;
  }
  return false;
}

void PairStream::finish() {
  if (finished_) return;
  finished_ = true;
  r1_->finish();
  r2_->finish();
  if (rejected_ != 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "filter %lld improperly formatted entry in left reads\n", rejected_);
  }
}

}  // namespace demultiplexer

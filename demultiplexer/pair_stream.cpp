#include "demultiplexer/pair_stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <vector>

#include "toolkit/fatal.h"
#include "toolkit/input_stream.h"
#include "toolkit/parallel.h"
#include "toolkit/text.h"

namespace demultiplexer {

namespace {

std::unique_ptr<toolkit::FastqReader> open_reads(const std::string& path,
                                                 toolkit::Console& console) {
  // Each gzip file is inflated on a thread of its own, ahead of the thread parsing it.
  toolkit::FastqReader::Opened opened =
      toolkit::FastqReader::open(path, toolkit::mate_id, toolkit::GzipReadAhead::On);
  if (!opened) {
    toolkit::die(console, 1, path + ": " + std::strerror(opened.error) + "\n",
                 "can not read FASTQ reads file\n");
  }
  return std::move(opened.reader);
}

// The records each file's look-ahead starts with room for.
constexpr std::size_t first_window = 65;

constexpr std::size_t npos = std::string_view::npos;

std::size_t record_bytes(const toolkit::FastqRecord& record) {
  return record.header.size() + record.seq.size() + record.qual.size();
}

std::size_t id_hash(std::string_view id) { return std::hash<std::string_view>{}(id); }

void warn_unpaired(toolkit::Console& console, std::string_view left, std::string_view right) {
  std::string text = "WARNING: read is not paired:\nleft: ";
  text.append(left).append("\nright: ").append(right).append("\n");
  console.out(text);
}

}  // namespace

// Parses the records of one file on a thread of its own, in chunks, up to `ring - 1` chunks
// ahead of the one being taken, so that the parser seldom waits for the pairing to wake up;
// the pairing takes the records in file order. Without a thread to be had, the pairing parses
// each chunk itself when it needs it.
class ChunkedRecords {
 public:
  ChunkedRecords(std::unique_ptr<toolkit::FastqReader> in, std::size_t chunk_size,
                 std::atomic<double>& cpu_seconds)
      : in_(std::move(in)),
        chunk_size_(chunk_size == 0 ? 1 : chunk_size),
        cpu_seconds_(cpu_seconds) {
    threaded_ = !parser_.start([this] { produce(); });
  }
  ChunkedRecords(const ChunkedRecords&) = delete;
  ChunkedRecords& operator=(const ChunkedRecords&) = delete;

  // Whether the file has another record; waits for the parser when it must.
  bool has_next() {
    for (;;) {
      if (current_ && index_ < current_->count) return true;
      if (current_ && current_->at_end) return false;
      advance();
    }
  }
  // The next record; only after has_next() said there is one. The caller may take its strings.
  toolkit::FastqRecord& next() { return current_->records[index_++]; }
  // Lets the parser complete the chunk it may be parsing, and waits for it.
  void finish() {
    parser_.stop();
    parser_.wait();
  }

  const toolkit::FastqReader& reader() const { return *in_; }

 private:
  struct Chunk {
    std::vector<toolkit::FastqRecord> records;
    std::size_t count = 0;
    bool at_end = false;
  };

  // Gives the chunk taken back to the parser and takes the next one.
  void advance() {
    index_ = 0;
    if (!threaded_) {
      if (!current_) current_ = &chunks_.slots().front();
      const toolkit::Activity reading("reading", in_->path());
      parse(*current_);
      return;
    }
    if (current_) chunks_.release(current_);
    current_ = chunks_.pop();
    if (current_) return;
    parser_.wait();        // raises the parser's failure here
    current_ = &stopped_;  // the parser was stopped: no more records
  }

  void produce() {
    try {
      const toolkit::Activity reading("reading", in_->path());
      // Once the reader has stopped, no chunk beyond the one that may already be due is started.
      while (Chunk* chunk = chunks_.acquire()) {
        parse(*chunk);
        if (!chunks_.push(chunk) || chunk->at_end) break;
      }
    } catch (const std::bad_alloc&) {
      toolkit::die_out_of_memory();
    }
    cpu_seconds_.fetch_add(toolkit::thread_cpu_seconds() + in_->stream().inflate_seconds());
  }

  // Parses the next chunk of the file into `chunk`.
  void parse(Chunk& chunk) {
    if (chunk.records.size() < chunk_size_) chunk.records.resize(chunk_size_);
    chunk.count = 0;
    chunk.at_end = false;
    while (chunk.count < chunk_size_ && !chunk.at_end) {
      if (in_->next(chunk.records[chunk.count]))
        ++chunk.count;
      else
        chunk.at_end = true;
    }
  }

  std::unique_ptr<toolkit::FastqReader> in_;
  const std::size_t chunk_size_;
  std::atomic<double>& cpu_seconds_;
  static constexpr std::size_t ring = 4;
  toolkit::SlotRing<Chunk> chunks_{ring};
  Chunk stopped_{{}, 0, true};
  Chunk* current_ = nullptr;  // reader side: the chunk being taken and the next record in it
  std::size_t index_ = 0;
  bool threaded_ = false;
  // Last: destroying it stops and joins the parser before the members it uses go.
  toolkit::TaskGroup parser_{[this] { chunks_.cancel(); }};
};

PairStream::PairStream(const std::string& r1_path, const std::string& r2_path,
                       toolkit::Console& console, std::size_t chunk_records,
                       const PairingLimits& limits)
    : console_(console), limits_(limits), single_end_(r2_path.empty()) {
  std::unique_ptr<toolkit::FastqReader> r1_in = open_reads(r1_path, console);
  std::unique_ptr<toolkit::FastqReader> r2_in;
  if (!single_end_) r2_in = open_reads(r2_path, console);
  r1_.source = std::make_unique<ChunkedRecords>(std::move(r1_in), chunk_records, parser_seconds_);
  if (!single_end_)
    r2_.source = std::make_unique<ChunkedRecords>(std::move(r2_in), chunk_records, parser_seconds_);
  r1_.window.resize(first_window);
  r2_.window.resize(first_window);
}

PairStream::~PairStream() = default;

bool PairStream::Side::extend(std::size_t limit_bytes) {
  if (count == window.size()) {
    if (bytes >= limit_bytes) return false;
    if (!source->has_next()) return false;
    // The ring doubles; its records move to the front in order, the spare strings behind them.
    std::vector<toolkit::FastqRecord> grown(2 * window.size());
    for (std::size_t k = 0; k < window.size(); ++k) grown[k] = std::move(at(k));
    window.swap(grown);
    first = 0;
  } else if (!source->has_next()) {
    return false;
  }
  toolkit::FastqRecord& record = source->next();
  toolkit::FastqRecord& slot = at(count);
  slot.header.swap(record.header);
  slot.id.swap(record.id);
  slot.seq.swap(record.seq);
  slot.qual.swap(record.qual);
  bytes += record_bytes(slot);
  ++count;
  ++taken;
  return true;
}

bool PairStream::Side::fill(std::size_t n) {
  while (count < n)
    if (!extend(npos)) return false;
  return true;
}

void PairStream::Side::forget(std::size_t k) {
  const toolkit::FastqRecord& record = at(k);
  bytes -= record_bytes(record);
  if (base + k >= indexed) return;
  auto [begin, end] = by_id.equal_range(id_hash(record.id));
  for (auto it = begin; it != end; ++it) {
    if (it->second == base + k) {
      by_id.erase(it);
      return;
    }
  }
}

void PairStream::Side::advance(std::size_t n) {
  first = (first + n) % window.size();
  count -= n;
  base += n;
  if (indexed < base) indexed = base;
}

void PairStream::Side::drop(std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) forget(k);
  advance(n);
}

std::size_t PairStream::Side::find(std::string_view id) {
  // The window's records are indexed by ID as a search first meets them, so that a long
  // look-ahead is not searched record by record again for every record skipped.
  for (; indexed < base + count; ++indexed)
    by_id.emplace(id_hash(at(static_cast<std::size_t>(indexed - base)).id), indexed);
  std::size_t found = npos;
  auto [begin, end] = by_id.equal_range(id_hash(id));
  for (auto it = begin; it != end; ++it) {
    const auto offset = static_cast<std::size_t>(it->second - base);
    if (offset > 0 && offset < found && at(offset).id == id) found = offset;
  }
  return found;
}

void PairStream::skip_unmated() {
  // Copies: the windows may grow, which moves their strings.
  wanted_in_r2_.assign(r1_.at(0).id);
  wanted_in_r1_.assign(r2_.at(0).id);
  std::size_t in_r2 = r2_.find(wanted_in_r2_);
  std::size_t in_r1 = r1_.find(wanted_in_r1_);
  // Further records are read, one of each file in turn, while one could bring a nearer mate
  // (an R2 record at the distance of R1's mate counts as nearer).
  bool r1_open = true;
  bool r2_open = true;
  for (;;) {
    const bool more2 = r2_open && in_r2 == npos && r2_.count <= in_r1;
    const bool more1 = r1_open && in_r1 == npos && r1_.count < in_r2;
    if (!more1 && !more2) break;
    if (more2 && (!more1 || r2_.count <= r1_.count)) {
      r2_open = r2_.extend(limits_.window_bytes);
      if (r2_open && r2_.at(r2_.count - 1).id == wanted_in_r2_) in_r2 = r2_.count - 1;
    } else {
      r1_open = r1_.extend(limits_.window_bytes);
      if (r1_open && r1_.at(r1_.count - 1).id == wanted_in_r1_) in_r1 = r1_.count - 1;
    }
  }
  if (in_r2 != npos && in_r2 <= in_r1) {
    r2_.unmated += in_r2;
    r2_.drop(in_r2);
  } else if (in_r1 != npos) {
    r1_.unmated += in_r1;
    r1_.drop(in_r1);
  } else {
    warn_unpaired(console_, wanted_in_r2_, wanted_in_r1_);
    ++r1_.unmated;
    ++r2_.unmated;
    r1_.drop(1);
    r2_.drop(1);
  }
}

void PairStream::take_pair(ReadPair& pair) {
  // The records' strings are exchanged with the pair's, once the windows have let go of them.
  r1_.forget(0);
  toolkit::FastqRecord& a = r1_.at(0);
  pair.read_id.swap(a.id);
  pair.r1.take(a.seq, a.qual);
  r1_.advance(1);
  if (single_end_) {
    pair.r2.seq.clear();
    pair.r2.qual.clear();
    pair.r2.reset();
  } else {
    r2_.forget(0);
    toolkit::FastqRecord& b = r2_.at(0);
    pair.r2.take(b.seq, b.qual);
    r2_.advance(1);
  }
  pair.locus = nullptr;
  pair.orientation = Orientation::None;
  pair.forward_index = nullptr;
  pair.reverse_index = nullptr;
  pair.sample = nullptr;
}

bool PairStream::next(ReadPair& pair) {
  if (single_end_) {
    if (!r1_.fill(1)) return false;
    take_pair(pair);
    return true;
  }
  while (r1_.fill(1) && r2_.fill(1)) {
    if (r1_.at(0).id == r2_.at(0).id) {
      take_pair(pair);
      return true;
    }
    skip_unmated();
  }
  return false;
}

void PairStream::report(const Side& side, const Side& other) const {
  const std::string& path = side.source->reader().path();
  const std::string& other_path = other.source->reader().path();
  side.source->reader().warn_damaged(console_);
  if (side.unmated != 0)
    console_.errf("%s: %llu records without a mate in %s skipped\n", path.c_str(),
                  static_cast<unsigned long long>(side.unmated), other_path.c_str());
  if (side.surplus != 0)
    console_.errf(
        "%s: %llu records after the last record of %s, without a mate (the files hold "
        "different numbers of records)\n",
        path.c_str(), static_cast<unsigned long long>(side.surplus), other_path.c_str());
}

bool PairStream::finish() {
  if (finished_) return complete_;
  finished_ = true;
  if (single_end_) {
    r1_.source->finish();
    const std::uint64_t damaged = r1_.source->reader().damaged();
    console_.flush();
    if (damaged != 0)
      console_.errf("filter %llu improperly formatted entry in left reads\n",
                    static_cast<unsigned long long>(damaged));
    r1_.source->reader().warn_damaged(console_);
    complete_ = damaged == 0;
    return complete_;
  }
  // The longer file is read to its end, so that its damage is found and its surplus counted.
  for (Side* side : {&r1_, &r2_}) {
    while (side->fill(1)) {
      ++side->surplus;
      side->drop(1);
    }
    side->source->finish();
  }
  const std::uint64_t left_unpaired = r1_.source->reader().damaged() + r1_.unmated;
  console_.flush();
  if (left_unpaired != 0)
    console_.errf("filter %llu improperly formatted entry in left reads\n",
                  static_cast<unsigned long long>(left_unpaired));
  report(r1_, r2_);
  report(r2_, r1_);
  complete_ = r1_.unmated + r2_.unmated + r1_.surplus + r2_.surplus == 0;
  return complete_;
}

std::vector<PairStream::FileCounts> PairStream::counts() const {
  std::vector<FileCounts> files;
  for (const Side* side : {&r1_, &r2_}) {
    if (!side->source) continue;
    files.push_back({side->source->reader().path(), side->taken, side->source->reader().damaged(),
                     side->unmated + side->surplus});
  }
  return files;
}

}  // namespace demultiplexer

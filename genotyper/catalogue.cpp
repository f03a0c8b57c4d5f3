#include "catalogue.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "sample_reader.h"
#include "toolkit/fatal.h"

namespace genotyper {

void add_read(Catalogue& catalogue, std::string_view id, std::string_view seq,
              std::int32_t sample) {
  if (Uniq_Seq* entry = catalogue.find(seq)) {
    entry->depth.add(sample, 1);
    return;
  }
  auto entry = std::make_unique<Uniq_Seq>();
  entry->seq.assign(seq);
  entry->id.assign(id);
  entry->depth.add(sample, 1);
  catalogue.add(std::move(entry));
}

namespace {

// Reads one sample's records into `reads` (a catalogue or SampleReads). With `damage`, the
// damaged records' message is kept there instead of printed.
template <typename Reads>
void read_sample(const Fq_File& file, std::int32_t key, Reads& reads, std::string* damage) {
  const toolkit::Activity loading("loading", file.path);
  SampleReader reader(file.path, damage);
  SampleRecord record;
  while (reader.next(record)) {
    if constexpr (std::is_same_v<Reads, Catalogue>)
      add_read(reads, record.id, record.seq, key);
    else
      reads.add(record.id, record.seq, key);
  }
}

// A sequence with its hash, computed once on the loading thread that met it.
struct HashedSeq {
  std::string_view seq;
  std::size_t hash;
  bool operator==(const HashedSeq& other) const { return hash == other.hash && seq == other.seq; }
};
struct HashOfSeq {
  std::size_t operator()(const HashedSeq& key) const { return key.hash; }
};
using SeqIndex = std::unordered_map<HashedSeq, Uniq_Seq*, HashOfSeq>;

// One sample's distinct reads in order of first appearance, as a loading thread collects them.
class SampleReads {
 public:
  void add(std::string_view id, std::string_view seq, std::int32_t sample) {
    const std::size_t hash = std::hash<std::string_view>()(seq);
    if (auto it = index_.find(HashedSeq{seq, hash}); it != index_.end()) {
      it->second->depth.add(sample, 1);
      return;
    }
    auto entry = std::make_unique<Uniq_Seq>();
    entry->seq.assign(seq);
    entry->id.assign(id);
    entry->depth.add(sample, 1);
    index_.emplace(HashedSeq{entry->seq, hash}, entry.get());
    reads_.push_back({std::move(entry), hash});
  }
  // Drops the index, which only reading needs.
  void seal() { index_ = {}; }
  // Moves the reads, in their order, behind those of the samples before (`known` indexes
  // the catalogue): a read met before keeps its place and first read ID and gains the
  // sample's count. The reads met before stay here, to be freed by whoever drops this.
  void merge_into(Catalogue& catalogue, SeqIndex& known) {
    for (Read& read : reads_) {
      const auto [it, added] = known.try_emplace(HashedSeq{read.entry->seq, read.hash}, nullptr);
      if (!added) {
        it->second->depth.merge(read.entry->depth);
        continue;
      }
      it->second = read.entry.get();
      catalogue.add(std::move(read.entry));
    }
  }

 private:
  struct Read {
    std::unique_ptr<Uniq_Seq> entry;
    std::size_t hash;
  };
  std::vector<Read> reads_;
  SeqIndex index_;
};

// A failure of the run reported on a loading thread, held until the samples before it are in.
struct LoadFailure {
  int status;
  std::string message;
};

[[noreturn]] void hold_failure(int status, std::string_view message) {
  throw LoadFailure{status, std::string(message)};
}

// One sample read on a loading thread.
struct SampleBatch {
  SampleReads reads;
  std::string damage;
  std::exception_ptr error;  // a LoadFailure or any exception
  std::string activity;      // what the failing thread was doing (fatal.h)
  bool ready = false;
};

// Samples are read side by side, at most `ahead` beyond the one being merged, and merged in
// list order, so the catalogue, the messages and the first failure are those of reading them
// one after the other. While the threads run, a failure of the run (toolkit fatal) is held as
// an exception and raised again on the calling thread when its sample's turn comes.
class ParallelLoad {
 public:
  ParallelLoad(const std::vector<Fq_File>& files, const std::vector<std::int32_t>& keys,
               std::size_t threads)
      : files_(files), keys_(keys), batches_(files.size()), ahead_(2 * threads) {
    previous_ = toolkit::set_fatal_handler(hold_failure);
    try {
      for (std::size_t t = 0; t < threads; ++t) pool_.emplace_back([this] { work(); });
    } catch (...) {
      stop();
      throw;
    }
  }
  ~ParallelLoad() { stop(); }

  Catalogue merge() {
    Catalogue catalogue;
    SeqIndex known;
    for (std::size_t i = 0; i < batches_.size(); ++i) {
      SampleBatch batch;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return batches_[i].ready; });
        batch = std::move(batches_[i]);
        merged_ = i + 1;
      }
      room_.notify_all();
      if (!batch.damage.empty()) {
        std::fflush(stdout);
        std::fputs(batch.damage.c_str(), stderr);
      }
      if (batch.error) {
        stop();
        fail(batch);
      }
      const toolkit::Activity loading("loading", files_[i].path);
      batch.reads.merge_into(catalogue, known);
      // Freeing what the sample repeated is left to the loading threads.
      std::lock_guard<std::mutex> lock(mutex_);
      spent_.push_back(std::move(batch.reads));
    }
    return catalogue;
  }

 private:
  void work() {
    for (;;) {
      std::size_t i = 0;
      std::vector<SampleReads> spent;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        spent.swap(spent_);
        room_.wait(lock, [&] { return stopping_ || next_ < std::min(batches_.size(), merged_ + ahead_); });
        if (stopping_ || next_ >= batches_.size()) return;
        i = next_++;
      }
      spent.clear();
      SampleBatch batch;
      try {
        read_sample(files_[i], keys_[i], batch.reads, &batch.damage);
        batch.reads.seal();
      } catch (...) {
        batch.error = std::current_exception();
        batch.activity = toolkit::take_failed_activity();
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        batch.ready = true;
        batches_[i] = std::move(batch);
      }
      ready_.notify_all();
    }
  }

  // Ends the threads (a sample being read is read to its end) and gives fatal back its handler.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    room_.notify_all();
    for (std::thread& t : pool_) t.join();
    pool_.clear();
    if (!restored_) toolkit::set_fatal_handler(previous_);
    restored_ = true;
  }

  [[noreturn]] static void fail(SampleBatch& batch) {
    try {
      std::rethrow_exception(batch.error);
    } catch (const LoadFailure& failure) {
      toolkit::die(failure.status, failure.message);
    } catch (...) {
    }
    if (!batch.activity.empty()) toolkit::set_failed_activity(std::move(batch.activity));
    std::rethrow_exception(batch.error);
  }

  const std::vector<Fq_File>& files_;
  const std::vector<std::int32_t>& keys_;
  std::vector<SampleBatch> batches_;
  std::vector<SampleReads> spent_;  // merged samples' repeated reads, to be freed
  const std::size_t ahead_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::size_t next_ = 0;
  std::size_t merged_ = 0;
  bool stopping_ = false;
  bool restored_ = false;
  toolkit::FatalHandler previous_ = nullptr;
  std::vector<std::thread> pool_;
};

}  // namespace

Catalogue GetUniqueRead(const std::vector<Fq_File>& files, int threads) {
  std::vector<std::string> names;
  names.reserve(files.size());
  for (const Fq_File& file : files) names.push_back(file.name);
  const std::vector<std::int32_t> keys = sample_keys(names);
  const std::size_t workers = std::min<std::size_t>(files.size(), threads > 1 ? threads : 1);
  if (workers <= 1) {
    Catalogue catalogue;
    for (std::size_t i = 0; i < files.size(); ++i) read_sample(files[i], keys[i], catalogue, nullptr);
    return catalogue;
  }
  ParallelLoad load(files, keys, workers);
  return load.merge();
}

}  // namespace genotyper

#include "genotyper/catalogue.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "genotyper/sample_reader.h"
#include "toolkit/fatal.h"
#include "toolkit/parallel.h"
#include "toolkit/probe_table.h"

namespace genotyper {

namespace {

// The entry of a sequence first met in this read.
std::unique_ptr<UniqueSeq> first_read(std::string_view id, std::string_view seq,
                                      std::int32_t sample, std::int32_t origin) {
  auto entry = std::make_unique<UniqueSeq>();
  entry->seq.assign(seq);
  entry->id.assign(id);
  entry->depth.add(sample, 1);
  if (origin >= 0) entry->origins.add(origin, 1);
  return entry;
}

// One more read of a known entry.
void count_read(UniqueSeq& entry, std::int32_t sample, std::int32_t origin) {
  entry.depth.add(sample, 1);
  if (origin >= 0) entry.origins.add(origin, 1);
}

}  // namespace

void add_read(Catalogue& catalogue, std::string_view id, std::string_view seq, std::int32_t sample,
              std::int32_t origin) {
  if (UniqueSeq* entry = catalogue.find(seq)) {
    count_read(*entry, sample, origin);
    return;
  }
  catalogue.add(first_read(id, seq, sample, origin));
}

namespace {

// Reads one sample's records into `reads` (a catalogue or SampleReads). The damaged records'
// message goes to `report`: a console, or a string that keeps it for later.
template <typename Reads, typename Report>
void read_sample(const SampleFile& file, std::int32_t key, Reads& reads, Report& report) {
  const toolkit::Activity loading("loading", file.path);
  SampleReader reader(file.path, report);
  SampleRecord record;
  while (reader.next(record)) {
    if constexpr (std::is_same_v<Reads, Catalogue>)
      add_read(reads, record.id, record.seq, key, file.origin_key);
    else
      reads.add(record.id, record.seq, key, file.origin_key);
  }
}

// Distinct reads by sequence, for loading: open addressing over (hash, entry) slots, so that a
// lookup touches one slot and, where the hash matches, the sequence.
class SeqIndex {
 public:
  // The slot's entry for `seq`: the entry recorded for it, or null, and then the caller
  // records one there before the next call.
  UniqueSeq*& slot_for(std::string_view seq, std::size_t hash) {
    const auto [slot, fresh] = table_.find_or_claim(
        hash, [&](const Slot& s) { return s.hash == hash && s.entry->seq == seq; },
        [](const Slot& s) { return s.hash; });
    if (fresh) slot.hash = hash;
    return slot.entry;
  }

 private:
  struct Slot {
    std::size_t hash = 0;
    UniqueSeq* entry = nullptr;
    bool empty() const { return entry == nullptr; }
  };
  toolkit::ProbeTable<Slot> table_{1024};
};

// One sample's distinct reads in order of first appearance, as a loading thread collects them.
class SampleReads {
 public:
  void add(std::string_view id, std::string_view seq, std::int32_t sample, std::int32_t origin) {
    const std::size_t hash = std::hash<std::string_view>()(seq);
    UniqueSeq*& slot = index_.slot_for(seq, hash);
    if (slot != nullptr) {
      count_read(*slot, sample, origin);
      return;
    }
    std::unique_ptr<UniqueSeq> entry = first_read(id, seq, sample, origin);
    slot = entry.get();
    reads_.push_back({std::move(entry), hash});
  }
  // Drops the index, which only reading needs.
  void seal() { index_ = {}; }
  // Sorts the reads against those of the samples before (`known`): a read met before gains
  // the sample's count (its place and first read ID stay); the others move, in their order,
  // to `fresh`. The reads met before stay here, to be freed by whoever drops this.
  void merge_into(SeqIndex& known, std::vector<std::unique_ptr<UniqueSeq>>& fresh) {
    for (Read& read : reads_) {
      UniqueSeq*& slot = known.slot_for(read.entry->seq, read.hash);
      if (slot != nullptr) {
        slot->depth.merge(read.entry->depth);
        slot->origins.merge(read.entry->origins);
        continue;
      }
      slot = read.entry.get();
      fresh.push_back(std::move(read.entry));
    }
  }

 private:
  struct Read {
    std::unique_ptr<UniqueSeq> entry;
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

// One sample read on a loading thread, in a slot of the ring.
struct SampleBatch {
  SampleReads reads;
  std::string damage;
  std::exception_ptr error;  // a LoadFailure or any exception
  std::string activity;      // what the failing thread was doing (fatal.h)
};

// Adds the new reads of each sample to the catalogue, in sample order, on a thread of its own
// beside the merge (or on the merging thread when no thread could be started). A failure there
// is raised again by finish(), on the merging thread.
class Appender {
 public:
  Appender(Catalogue& catalogue, const std::vector<SampleFile>& files)
      : catalogue_(catalogue), files_(files) {
    threaded_ = !thread_.start([this] { run(); });
  }
  // Hands over the new reads of sample `sample`; after a failure of the thread they are dropped
  // (finish() reports it).
  void push(std::size_t sample, std::vector<std::unique_ptr<UniqueSeq>> reads) {
    Reads batch{sample, std::move(reads)};
    if (threaded_)
      queue_.push(std::move(batch));
    else
      append(batch);
  }
  // Waits until every read handed over is in the catalogue; raises the thread's failure.
  void finish() {
    queue_.close();
    thread_.wait();
  }

 private:
  struct Reads {
    std::size_t sample = 0;
    std::vector<std::unique_ptr<UniqueSeq>> entries;
  };
  void run() {
    Reads reads;
    while (queue_.pop(reads)) append(reads);
  }
  void append(Reads& reads) {
    const toolkit::Activity loading("loading", files_[reads.sample].path);
    for (std::unique_ptr<UniqueSeq>& entry : reads.entries) catalogue_.add(std::move(entry));
  }

  Catalogue& catalogue_;
  const std::vector<SampleFile>& files_;
  toolkit::BoundedQueue<Reads> queue_{8};
  bool threaded_ = false;
  // Last: destroying it closes the queue and joins the thread, which adds what is left.
  toolkit::TaskGroup thread_{[this] { queue_.close(); }};
};

// Samples are read side by side by `threads` loading threads, at most `ahead` beyond the one
// being merged (a ring of that many slots and one more), and merged in list order through an
// ordered stage, so the catalogue, the messages and the first failure are those of reading them
// one after the other. While the threads run, a failure of the run (toolkit fatal) is held as an
// exception and raised again on the calling thread when its sample's turn comes.
class ParallelLoad {
 public:
  ParallelLoad(const std::vector<SampleFile>& files, const std::vector<std::int32_t>& keys,
               std::size_t threads)
      : files_(files), keys_(keys), slots_(2 * threads + 1) {
    previous_ = toolkit::set_fatal_handler(hold_failure);
    started_ = !loaders_.start([this, threads] {
      toolkit::parallel_for(threads, static_cast<int>(threads), 1,
                            [this](std::size_t, std::size_t, std::size_t) { load(); });
    });
    if (!started_) stop();
  }
  ~ParallelLoad() { stop(); }

  // False when no loading thread could be started (nothing was read then).
  bool started() const { return started_; }

  Catalogue merge(toolkit::Console& console) {
    Catalogue catalogue;
    Appender appender(catalogue, files_);
    SeqIndex known;
    for (std::size_t i = 0; i < files_.size(); ++i) {
      SampleBatch* batch = nullptr;
      if (!merged_.take(batch)) {  // the loading threads failed
        appender.finish();
        stop();
        loaders_.wait();  // raises the loaders' failure
      }
      if (!batch->damage.empty()) {
        console.flush();
        console.err(batch->damage);
      }
      if (batch->error) {
        appender.finish();  // a failure while adding an earlier sample comes first
        stop();
        fail(*batch);
      }
      const toolkit::Activity loading("loading", files_[i].path);
      std::vector<std::unique_ptr<UniqueSeq>> fresh;
      batch->reads.merge_into(known, fresh);
      appender.push(i, std::move(fresh));
      // Freeing what the sample repeated is left to the loading thread that takes the slot.
      slots_.release(batch);
    }
    appender.finish();
    return catalogue;
  }

 private:
  // Takes a free slot, then the next sample, and reads the sample into the slot; the slot comes
  // first, so that the sample the merge waits for always has one.
  void load() {
    for (;;) {
      SampleBatch* batch = slots_.acquire();
      if (batch == nullptr) return;  // cancelled
      const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
      if (i >= files_.size()) {
        slots_.release(batch);
        return;
      }
      *batch = SampleBatch{};
      try {
        read_sample(files_[i], keys_[i], batch->reads, batch->damage);
        batch->reads.seal();
      } catch (...) {
        batch->error = std::current_exception();
        batch->activity = toolkit::take_failed_activity();
      }
      merged_.put(i, batch);
    }
  }

  // Makes the loading threads return (a sample being read is read to its end) and the merge
  // stop waiting.
  void cancel() {
    slots_.cancel();
    merged_.cancel();
  }

  // Ends the threads and gives fatal back its handler.
  void stop() {
    loaders_.stop();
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

  const std::vector<SampleFile>& files_;
  const std::vector<std::int32_t>& keys_;
  toolkit::SlotRing<SampleBatch> slots_;
  toolkit::OrderedStage<SampleBatch*> merged_;
  std::atomic<std::size_t> next_{0};  // the next sample to read
  bool started_ = false;
  bool restored_ = false;
  toolkit::FatalHandler previous_ = nullptr;
  // Last: destroying it stops and joins the loading threads before the members they use go.
  toolkit::TaskGroup loaders_{[this] { cancel(); }};
};

Catalogue load_one_by_one(const std::vector<SampleFile>& files,
                          const std::vector<std::int32_t>& keys, toolkit::Console& console) {
  Catalogue catalogue;
  for (std::size_t i = 0; i < files.size(); ++i) read_sample(files[i], keys[i], catalogue, console);
  return catalogue;
}

}  // namespace

#ifndef FREE_CATALOGUE_AT_EXIT
namespace {
// A plain pointer: no destructor runs for it when the process ends, and the memory stays
// reachable from it.
const Catalogue* kept_until_exit = nullptr;
}  // namespace
#endif

void keep_until_exit(std::unique_ptr<Catalogue> catalogue) {
#ifdef FREE_CATALOGUE_AT_EXIT
  catalogue.reset();
#else
  kept_until_exit = catalogue.release();
#endif
}

Catalogue load_catalogue(const std::vector<SampleFile>& files, int threads,
                         toolkit::Console& console) {
  std::vector<std::string> names;
  names.reserve(files.size());
  for (const SampleFile& file : files) names.push_back(file.name);
  const std::vector<std::int32_t> keys = sample_keys(names);
  const std::size_t workers = std::min<std::size_t>(files.size(), threads > 1 ? threads : 1);
  if (workers <= 1) return load_one_by_one(files, keys, console);
  ParallelLoad load(files, keys, workers);
  if (load.started()) return load.merge(console);
  return load_one_by_one(files, keys, console);
}

}  // namespace genotyper

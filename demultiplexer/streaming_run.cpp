#include "streaming_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "file_keys.h"
#include "locus_assignment.h"
#include "output_tree.h"
#include "pair_stream.h"
#include "progress.h"
#include "run_mark.h"
#include "run_report.h"
#include "sample_assignment.h"
#include "summary.h"
#include "summary_table.h"
#include "tables.h"
#include "toolkit/console.h"
#include "toolkit/fatal.h"
#include "toolkit/parallel.h"

namespace demultiplexer {

namespace {

// Consecutive pairs of the run; the batches are reused, so their strings keep their storage.
// The workers fill in each pair's assignment, files, records and summary row, so that the
// stage taking the batches in run order only copies bytes.
struct PairBatch {
  std::vector<PE_Read> pairs;  // the first `size` are in use
  std::size_t size = 0;
  std::uint64_t number = 0;                  // position in the run
  std::vector<TreeWriter::FilePair*> files;  // of each pair
  std::string records;                       // each pair's R1 and R2 records, one after the other
  std::vector<std::size_t> record_ends;      // two per pair: where its R1 and R2 records end
  std::string summary_rows;
  SummaryRows counts;  // of the summary rows

  std::span<PE_Read> used() { return {pairs.data(), size}; }
  void prepare(const FileKeys& keys, TreeWriter& tree, bool uniform) {
    files.resize(size);
    record_ends.resize(2 * size);
    records.clear();
    summary_rows.clear();
    counts.clear();
    for (std::size_t i = 0; i < size; ++i) {
      files[i] = &tree.files_of(keys.key(pairs[i]), pairs[i]);
      const std::size_t start = records.size();
      const std::size_t first = append_pair_records(pairs[i], uniform, records);
      record_ends[2 * i] = start + first;
      record_ends[2 * i + 1] = records.size();
      counts.append(pairs[i], summary_rows);
    }
  }
  // The record of pair i for its R1 or R2 file (empty when the pair is not written).
  std::string_view record(std::size_t i, int side) const {
    const std::size_t end = record_ends[2 * i + side];
    const std::size_t begin = side == 1 ? record_ends[2 * i] : i == 0 ? 0 : record_ends[2 * i - 1];
    return std::string_view(records).substr(begin, end - begin);
  }
};

// Hands the assigned batches on in run order, whatever order the workers finish in.
class InRunOrder {
 public:
  void put(PairBatch* batch) {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.push_back(batch);
    changed_.notify_all();
  }
  // Batch `number`, or null once the run is known to have fewer batches.
  PairBatch* take(std::uint64_t number) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      for (std::size_t i = 0; i < waiting_.size(); ++i) {
        if (waiting_[i]->number != number) continue;
        PairBatch* batch = waiting_[i];
        waiting_[i] = waiting_.back();
        waiting_.pop_back();
        return batch;
      }
      if (total_known_ && number >= total_) return nullptr;
      changed_.wait(lock);
    }
  }
  void set_total(std::uint64_t total) {
    std::lock_guard<std::mutex> lock(mutex_);
    total_ = total;
    total_known_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<PairBatch*> waiting_;  // at most the number of batches in flight
  std::uint64_t total_ = 0;
  bool total_known_ = false;
};

// The milestones the driver waits for, with the progress shown while it waits.
class Milestones {
 public:
  enum Stage { FirstPair, Read, Assigned, Written, count };
  void reach(Stage stage) {
    std::lock_guard<std::mutex> lock(mutex_);
    reached_[stage] = true;
    changed_.notify_all();
  }
  void wait(Stage stage, Progress& progress, const std::atomic<long long>& pairs_done) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!reached_[stage]) {
      changed_.wait_for(lock, std::chrono::milliseconds(250));
      progress.update(pairs_done.load());
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_[count] = {};
};

std::thread start_thread(auto&& body) {
  try {
    return std::thread(std::forward<decltype(body)>(body));
  } catch (const std::system_error& e) {
    toolkit::dief(1, "ERROR: Can not create thread. return code from pthread_create() is %d\n",
                  e.code().value());
  }
}

// Writing files out stops getting faster beyond a few threads.
constexpr int max_flush_threads = 8;

[[noreturn]] void out_of_memory(const std::string& stage) {
  toolkit::die(1, "out of memory while " + stage + "\n");
}

class Pipeline {
 public:
  Pipeline(const Settings& settings, const StreamLimits& limits)
      : settings_(settings),
        limits_(limits),
        stream_(settings.r1_file, settings.r2_file, limits.chunk_records),
        free_(pool_size()),
        work_(pool_size()) {
    batches_.resize(pool_size());
    for (PairBatch& batch : batches_) free_.push(&batch);
    reader_ = start_thread([this] { read_stage(); });
  }
  ~Pipeline() {
    for (std::thread* t : {&reader_, &writer_})
      if (t->joinable()) t->join();
    for (std::thread& t : workers_)
      if (t.joinable()) t.join();
  }

  // False when the run holds no pair at all (the reader has then ended).
  bool has_pairs() {
    milestones_.wait(Milestones::FirstPair, progress_, pairs_written_);
    return pairs_read_.load() > 0;
  }
  // Starts the writer and the workers on the tables, which outlive the pipeline.
  void start(const LocusList& loci, const IndexList& forward, const IndexList& reverse,
             const SampleList& samples, const FileKeys& keys, TreeWriter& tree,
             SummaryTable& summary) {
    writer_ = start_thread([this, &tree, &summary] { write_stage(tree, summary); });
    workers_.reserve(static_cast<std::size_t>(settings_.threads));
    for (int i = 0; i < settings_.threads; ++i) {
      std::fprintf(stderr, "Creating thread %d\n", i);
      workers_.push_back(start_thread([this, i, &loci, &forward, &reverse, &samples, &keys, &tree] {
        assign_stage(i, loci, forward, reverse, samples, keys, tree);
      }));
    }
  }
  // Waits for the end of reading; the number of pairs and the readers' processor time.
  long long wait_read(double& cpu_seconds) {
    milestones_.wait(Milestones::Read, progress_, pairs_written_);
    reader_.join();
    cpu_seconds = reader_seconds_;
    return pairs_read_.load();
  }
  // After wait_read(): whether every well-formed record had its mate.
  bool all_mated() const { return all_mated_; }
  // Waits for the workers; their processor time.
  double wait_assigned() {
    for (std::thread& t : workers_) t.join();
    return worker_seconds_.load();
  }
  // Waits for the writer; false when some pair's files could not be created.
  bool wait_written() {
    milestones_.wait(Milestones::Written, progress_, pairs_written_);
    writer_.join();
    progress_.finish(pairs_written_.load());
    return all_written_;
  }

 private:
  std::size_t pool_size() const {
    return static_cast<std::size_t>(settings_.threads) * limits_.batches_per_worker + 2;
  }

  void read_stage() {
    std::uint64_t number = 0;
    try {
      for (;; ++number) {
        PairBatch* batch = nullptr;
        free_.pop(batch);  // never closed: a batch always comes back
        if (batch->pairs.size() < limits_.batch_pairs) batch->pairs.resize(limits_.batch_pairs);
        batch->number = number;
        batch->size = 0;
        while (batch->size < limits_.batch_pairs && stream_.next(batch->pairs[batch->size]))
          ++batch->size;
        if (batch->size == 0) {
          free_.push(batch);
          break;
        }
        pairs_read_ += static_cast<long long>(batch->size);
        milestones_.reach(Milestones::FirstPair);
        const bool last = batch->size < limits_.batch_pairs;
        work_.push(batch);
        if (last) {
          ++number;
          break;
        }
      }
    } catch (const std::bad_alloc&) {
      out_of_memory("reading " + settings_.r1_file + " and " + settings_.r2_file);
    }
    work_.close();
    all_mated_ = stream_.finish();
    in_order_.set_total(number);
    reader_seconds_ = thread_cpu_seconds() + stream_.parser_seconds();
    milestones_.reach(Milestones::FirstPair);
    milestones_.reach(Milestones::Read);
  }

  void assign_stage(int worker, const LocusList& loci, const IndexList& forward,
                    const IndexList& reverse, const SampleList& samples, const FileKeys& keys,
                    TreeWriter& tree) {
    try {
      const LocusAssigner assigner(loci);
      const SampleAssigner sample_assigner(
          forward, reverse, samples,
          {settings_.max_gap, settings_.min_similarity, settings_.index_errors});
      QueryScratch scratch;  // this worker's
      PairBatch* batch = nullptr;
      while (work_.pop(batch)) {
        assigner.assign(batch->used(), scratch);
        sample_assigner.assign(batch->used(), scratch);
        batch->prepare(keys, tree, settings_.uniform);
        in_order_.put(batch);
      }
    } catch (const std::bad_alloc&) {
      out_of_memory("assigning loci and samples");
    }
    worker_seconds_.fetch_add(thread_cpu_seconds());
    std::fprintf(stderr, "thread %d finished\n", worker);
  }

  void write_stage(TreeWriter& tree, SummaryTable& summary) {
    try {
      PairBatch* batch = nullptr;
      for (std::uint64_t number = 0; (batch = in_order_.take(number)); ++number) {
        for (std::size_t i = 0; i < batch->size; ++i)
          tree.write(*batch->files[i], batch->record(i, 0), batch->record(i, 1));
        summary.add(batch->summary_rows, batch->counts);
        pairs_written_ += static_cast<long long>(batch->size);
        free_.push(batch);
      }
      all_written_ = tree.finish();
      summary.finish();
    } catch (const std::bad_alloc&) {
      out_of_memory("writing into " + settings_.out_dir);
    }
    milestones_.reach(Milestones::Written);
  }

  const Settings& settings_;
  const StreamLimits limits_;
  PairStream stream_;
  std::vector<PairBatch> batches_;
  toolkit::BoundedQueue<PairBatch*> free_;
  toolkit::BoundedQueue<PairBatch*> work_;
  InRunOrder in_order_;
  Milestones milestones_;
  Progress progress_;
  std::atomic<long long> pairs_read_{0};
  std::atomic<long long> pairs_written_{0};
  double reader_seconds_ = 0;
  std::atomic<double> worker_seconds_{0};
  bool all_written_ = false;
  bool all_mated_ = true;
  std::thread reader_;
  std::thread writer_;
  std::vector<std::thread> workers_;
};

}  // namespace

int run_streaming(const Settings& settings, const StreamLimits& limits) {
  RunMark::refuse_if_present(settings.out_dir);
  toolkit::Console& console = toolkit::standard_console();
  IndexList forward_indexes = read_index_table(settings.forward_index_file, console);
  IndexList reverse_indexes = read_index_table(settings.reverse_index_file, console);
  if (settings.index_errors >= 0)
    warn_close_indexes(forward_indexes, reverse_indexes, settings.index_errors, console);

  std::puts("read reads");
  std::fflush(stdout);
  Pipeline pipeline(settings, limits);
  if (!pipeline.has_pairs()) {
    double unused = 0;
    pipeline.wait_read(unused);
    std::puts("FAIL to read PE read fastq file");
    std::fflush(stdout);
    return 1;
  }
  // The tables are read while the reader goes on; their messages in the standard output come
  // where the loaded run printed them.
  SampleList samples =
      read_sample_table(settings.sample_file, forward_indexes, reverse_indexes, console);
  LocusList loci = read_primer_table(settings.primer_file, console);
  RunMark mark(settings.out_dir);
  CreateOutputDir(loci, settings.out_dir);
  SummaryTable summary(settings.out_dir + "/Assigned_Summary.txt");
  TreeWriterLimits writer_limits = limits.writer;
  writer_limits.flush_threads = std::min(settings.threads, max_flush_threads);
  const FileKeys keys(loci, forward_indexes, reverse_indexes);
  TreeWriter tree(settings.out_dir, keys, writer_limits);
  pipeline.start(loci, forward_indexes, reverse_indexes, samples, keys, tree, summary);

  double read_seconds = 0;
  const long long pairs = pipeline.wait_read(read_seconds);
  std::printf("runtime of READPEREADS: %f seconds\n", static_cast<float>(read_seconds));
  std::puts("read sample");
  std::puts("read primer");
  std::puts("assign loci and sample");
  print_slices(settings.threads, pairs);
  std::fflush(stdout);
  const double assign_seconds = pipeline.wait_assigned();
  std::printf("tot read after joined: %lld\n", pairs);
  std::printf("runtime of ASSIGNLOCI & ASSIGNSAMPLES: %f seconds\n",
              static_cast<float>(assign_seconds));
  std::puts("print clean reads");
  std::fflush(stdout);
  const bool all_written = pipeline.wait_written();

  std::printf("Print Summary\n");
  summary.copy_to_standard_output();
  mark.clear();
  return finish_run(all_written && !summary.fell_back() && pipeline.all_mated());
}

}  // namespace demultiplexer

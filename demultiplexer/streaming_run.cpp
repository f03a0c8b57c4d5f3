#include "demultiplexer/streaming_run.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "demultiplexer/file_keys.h"
#include "demultiplexer/inputs_among_outputs.h"
#include "demultiplexer/locus_assignment.h"
#include "demultiplexer/one_sample.h"
#include "demultiplexer/output_tree.h"
#include "demultiplexer/pair_batch.h"
#include "demultiplexer/pair_stream.h"
#include "demultiplexer/progress.h"
#include "demultiplexer/repeated_ids.h"
#include "demultiplexer/run_log.h"
#include "demultiplexer/run_mark.h"
#include "demultiplexer/run_stats.h"
#include "demultiplexer/sample_assignment.h"
#include "demultiplexer/summary_table.h"
#include "demultiplexer/tables.h"
#include "toolkit/fatal.h"
#include "toolkit/parallel.h"

namespace demultiplexer {

namespace {

// The milestones the driver waits for, with the progress shown while it waits.
class Milestones {
 public:
  enum Stage { FirstPair, TablesRead, Started, Read, Assigned, Written, count };
  void reach(Stage stage) {
    std::lock_guard<std::mutex> lock(mutex_);
    reached_[stage] = true;
    changed_.notify_all();
  }
  // Every wait returns, now and later (a stage has failed).
  void cancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
  }
  void wait(Stage stage) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return reached_[stage] || cancelled_; });
  }
  void wait(Stage stage, Progress& progress, const std::atomic<long long>& pairs_done) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!reached_[stage] && !cancelled_) {
      changed_.wait_for(lock, std::chrono::milliseconds(250));
      progress.update(pairs_done.load());
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_[count] = {};
  bool cancelled_ = false;
};

// Writing files out stops getting faster beyond a few threads.
constexpr int max_flush_threads = 8;

// The stages call this for std::bad_alloc, so that the message names the work in hand. Other
// exceptions leave the stage and are reported through its TaskGroup.
[[noreturn]] void out_of_memory(const std::string& stage) {
  toolkit::die(1, "out of memory while " + stage + "\n");
}

// The tables the workers use, which outlive the pipeline.
struct Tables {
  const LocusList& loci;
  const IndexList& forward;
  const IndexList& reverse;
  const SampleList& samples;
  const FileKeys& keys;
  const OneSample* one_sample;  // with --sample, in place of the index search
};

class Pipeline {
 public:
  Pipeline(const Settings& settings, const StreamLimits& limits, toolkit::Console& console,
           RunLog& log)
      : settings_(settings),
        limits_(limits),
        console_(console),
        log_(log),
        stream_(std::in_place, settings.r1_file, settings.r2_file, console, limits.chunk_records),
        batches_(pool_size()),
        progress_(console, isatty(STDERR_FILENO) == 1) {}

  // Runs the reader, the writer and the workers, each on a thread of its own, and `driver` on
  // the calling thread meanwhile; the writer and the workers wait for start_stages(). The
  // driver's status, once every stage has ended; the first failure of a stage is raised here.
  int run(const std::function<int()>& driver) {
    std::vector<std::function<void()>> stages{[this] { read_stage(); }, [this] { write_stage(); }};
    for (int i = 0; i < settings_.threads; ++i) stages.emplace_back([this, i] { assign_stage(i); });
    int status = 1;
    try {
      toolkit::run_pipeline(
          stages, [this] { cancel(); }, [&] { status = driver(); });
    } catch (const toolkit::ThreadStartFailure& e) {
      toolkit::dief(1, "ERROR: Can not create thread. return code from pthread_create() is %d\n",
                    e.code().value());
    }
    return status;
  }

  // False when the run holds no pair at all (the reader has then ended).
  bool has_pairs() {
    wait(Milestones::FirstPair);
    return pairs_read_.load() > 0;
  }
  // The tables are read: the reader reports on the reads after this, so that a table error
  // ends every run before that report, not only the runs whose reader is slower.
  void tables_read() { milestones_.reach(Milestones::TablesRead); }
  // Lets the writer and the workers go, with what they use (it outlives run()).
  void start_stages(const Tables& tables, TreeWriter& tree, SummaryTable& summary) {
    tables_.emplace(tables);
    tree_ = &tree;
    summary_ = &summary;
    for (int i = 0; i < settings_.threads; ++i) log_.worker_starting(i);
    milestones_.reach(Milestones::Started);
  }
  // A run without pairs: the writer and the workers end without starting.
  void end_without_stages() { milestones_.reach(Milestones::Started); }
  // Waits for the end of reading.
  ReadCounts wait_read() {
    wait(Milestones::Read);
    return {pairs_read_.load(), reader_seconds_};
  }
  // After wait_read(): whether every well-formed record had its mate and no pair repeated the
  // read ID of a recent one, and each file's counts.
  bool all_mated() const { return all_mated_ && repeated_ids_.count() == 0; }
  const std::vector<PairStream::FileCounts>& file_counts() const { return file_counts_; }
  // After wait_written(): the pairs written with a locus, per sample (by index in the sample
  // table), and the single-end RF reads -D left out.
  std::uint64_t with_locus() const { return with_locus_; }
  const std::vector<std::uint64_t>& per_sample() const { return per_sample_; }
  std::uint64_t rf_left_out() const { return rf_left_out_; }
  // Waits for the workers.
  AssignCounts wait_assigned() {
    wait(Milestones::Assigned);
    return {worker_seconds_.load()};
  }
  // Waits for the writer; false when some pair's files could not be created.
  bool wait_written() {
    wait(Milestones::Written);
    progress_.finish(pairs_written_.load());
    return all_written_;
  }

 private:
  // With 4 threads and the default 3 batches per worker this is 4 * 3 + 2 = 14. Both queues get
  // this capacity, so each has room for the whole pool; what holds the reader back is the lack of
  // a free batch.
  std::size_t pool_size() const {
    return static_cast<std::size_t>(settings_.threads) * limits_.batches_per_worker + 2;
  }

  // After a stage has failed, every stage and every wait returns.
  void cancel() {
    cancelled_ = true;
    batches_.cancel();
    in_order_.cancel();
    milestones_.cancel();
  }
  // A stage has failed: the driver stops where it waits (run() raises the stage's failure).
  struct Stopped {};
  void wait(Milestones::Stage stage) {
    milestones_.wait(stage, progress_, pairs_written_);
    if (cancelled_) throw Stopped{};
  }

  void read_stage() {
    std::uint64_t number = 0;
    try {
      for (;; ++number) {
        PairBatch* batch = batches_.acquire();
        if (!batch) return;  // cancelled
        if (batch->pairs.size() < limits_.batch_pairs) batch->pairs.resize(limits_.batch_pairs);
        batch->number = number;
        batch->size = 0;
        while (batch->size < limits_.batch_pairs && stream_->next(batch->pairs[batch->size]))
          if (!repeated_ids_.repeated(batch->pairs[batch->size].read_id)) ++batch->size;
        if (batch->size == 0) break;
        pairs_read_ += static_cast<long long>(batch->size);
        milestones_.reach(Milestones::FirstPair);
        const bool last = batch->size < limits_.batch_pairs;
        if (!batches_.push(batch)) return;
        if (last) {
          ++number;
          break;
        }
      }
    } catch (const std::bad_alloc&) {
      out_of_memory("reading " + settings_.r1_file + " and " + settings_.r2_file);
    }
    batches_.close();
    if (pairs_read_.load() > 0) milestones_.wait(Milestones::TablesRead);
    all_mated_ = stream_->finish();
    file_counts_ = stream_->counts();
    repeated_ids_.report(settings_.r1_file, settings_.r2_file, console_);
    in_order_.finish(number);
    reader_seconds_ = toolkit::thread_cpu_seconds() + stream_->parser_seconds();
    stream_.reset();  // its buffers are given back while the last batches are assigned
    milestones_.reach(Milestones::FirstPair);
    milestones_.reach(Milestones::Read);
  }

  void assign_stage(int worker) {
    milestones_.wait(Milestones::Started);
    if (!tables_ || cancelled_) return;
    const Tables& tables = *tables_;
    TreeWriter& tree = *tree_;
    try {
      const LocusAssigner assigner(tables.loci, settings_.primer_errors, settings_.single_end());
      std::optional<SampleAssigner> sample_assigner;
      if (!tables.one_sample)
        sample_assigner.emplace(tables.forward, tables.reverse, tables.samples,
                                IndexSearchSettings{settings_.max_gap, settings_.min_similarity,
                                                    settings_.index_errors});
      QueryScratch scratch;  // this worker's
      while (PairBatch* batch = batches_.pop()) {
        assigner.assign(batch->used(), scratch);
        if (sample_assigner)
          sample_assigner->assign(batch->used(), scratch);
        else
          tables.one_sample->assign(batch->used());
        batch->prepare(tables.keys, tree, settings_.uniform, settings_.single_end());
        in_order_.put(batch->number, batch);
      }
    } catch (const std::bad_alloc&) {
      out_of_memory("assigning loci and samples");
    }
    worker_seconds_.fetch_add(toolkit::thread_cpu_seconds());
    log_.worker_finished(worker);
    if (++workers_finished_ == settings_.threads) milestones_.reach(Milestones::Assigned);
  }

  void write_stage() {
    milestones_.wait(Milestones::Started);
    if (!tables_ || cancelled_) return;
    TreeWriter& tree = *tree_;
    SummaryTable& summary = *summary_;
    const SampleList& samples = tables_->samples;
    try {
      per_sample_.assign(samples.size(), 0);
      PairBatch* batch = nullptr;
      while (in_order_.take(batch)) {
        for (std::size_t i = 0; i < batch->size; ++i) {
          tree.write(*batch->files[i], batch->record(i, 0), batch->record(i, 1));
          const ReadPair& pair = batch->pairs[i];
          with_locus_ += pair.locus != nullptr;
          if (pair.sample) ++per_sample_[static_cast<std::size_t>(pair.sample - samples.data())];
        }
        rf_left_out_ += batch->rf_left_out;
        summary.add(batch->summary_rows, batch->counts);
        pairs_written_ += static_cast<long long>(batch->size);
        batches_.release(batch);
      }
      if (cancelled_) return;
      // The batches are given back while the last buffers are written.
      tree.write_out();
      for (PairBatch& b : batches_.slots()) b = PairBatch();
      all_written_ = tree.finish();
      summary.finish();
    } catch (const std::bad_alloc&) {
      out_of_memory("writing into " + settings_.out_dir);
    }
    milestones_.reach(Milestones::Written);
  }

  const Settings& settings_;
  const StreamLimits limits_;
  toolkit::Console& console_;
  RunLog& log_;
  std::optional<PairStream> stream_;
  RepeatedIds repeated_ids_;  // the reader's
  // Filled by the reader, assigned by the workers, written in run order.
  toolkit::SlotRing<PairBatch> batches_;
  toolkit::OrderedStage<PairBatch*> in_order_;
  Milestones milestones_;
  Progress progress_;
  std::atomic<long long> pairs_read_{0};
  std::atomic<long long> pairs_written_{0};
  double reader_seconds_ = 0;
  std::atomic<double> worker_seconds_{0};
  bool all_written_ = false;
  bool all_mated_ = true;
  std::vector<PairStream::FileCounts> file_counts_;
  std::uint64_t with_locus_ = 0;
  std::vector<std::uint64_t> per_sample_;
  std::uint64_t rf_left_out_ = 0;
  std::atomic<int> workers_finished_{0};
  std::atomic<bool> cancelled_{false};
  // What the writer and the workers use, given by start_stages().
  std::optional<Tables> tables_;
  TreeWriter* tree_ = nullptr;
  SummaryTable* summary_ = nullptr;
};

}  // namespace

namespace {

// The statistics of a run that has read its pairs, when --stats asks for them; false when they
// could not be written.
bool report_stats(const Settings& settings, RunStats& stats, toolkit::Console& console) {
  if (!settings.given(Settings::stats_option)) return true;
  stats.single_end = settings.single_end();
  return write_stats(settings.stats_file, stats, console);
}

}  // namespace

int run_streaming(const Settings& settings, toolkit::Console& console, const StreamLimits& limits) {
  // An earlier run's statistics go first, so that a run that stops leaves none.
  if (settings.given(Settings::stats_option)) remove_stats(settings.stats_file);
  RunMark::refuse_if_present(settings.out_dir);
  // With --sample the one sample's tables stand in for the index and sample tables.
  std::optional<OneSample> one_sample;
  if (settings.one_sample()) one_sample.emplace(settings.sample_name);
  IndexList read_forward;
  IndexList read_reverse;
  if (!one_sample) {
    read_forward = read_index_table(settings.forward_index_file, console);
    read_reverse = read_index_table(settings.reverse_index_file, console);
    if (settings.index_errors >= 0)
      warn_close_indexes(read_forward, read_reverse, settings.index_errors, console);
  }
  const IndexList& forward_indexes = one_sample ? one_sample->forward : read_forward;
  const IndexList& reverse_indexes = one_sample ? one_sample->reverse : read_reverse;

  RunLog log(console);
  log.reading();
  Pipeline pipeline(settings, limits, console, log);
  // What the writer and the workers use, made by the driver below: it outlives the stages.
  SampleList read_samples;
  LocusList loci;
  std::optional<SummaryTable> summary;
  std::optional<FileKeys> keys;
  std::optional<TreeWriter> tree;
  return pipeline.run([&] {
    RunStats stats;
    if (!pipeline.has_pairs()) {
      pipeline.end_without_stages();
      pipeline.wait_read();
      log.no_pairs();
      stats.inputs = pipeline.file_counts();
      if (one_sample) stats.count_samples(one_sample->samples, {});
      report_stats(settings, stats, console);
      return 1;
    }
    // The tables are read while the reader goes on; their messages in the standard output come
    // where the loaded run printed them.
    if (!one_sample)
      read_samples =
          read_sample_table(settings.sample_file, forward_indexes, reverse_indexes, console);
    const SampleList& samples = one_sample ? one_sample->samples : read_samples;
    loci = read_primer_table(settings.primer_file, console);
    refuse_inputs_among_outputs(settings, loci);
    pipeline.tables_read();
    RunMark mark(settings.out_dir);
    create_output_dir(loci, settings.out_dir);
    summary.emplace(settings.out_dir + "/Assigned_Summary.txt", console);
    TreeWriterLimits writer_limits = limits.writer;
    writer_limits.flush_threads = std::min(settings.threads, max_flush_threads);
    keys.emplace(loci, forward_indexes, reverse_indexes);
    tree.emplace(settings.out_dir, *keys, console, writer_limits, !settings.single_end(),
                 settings.gzip_output);
    pipeline.start_stages(Tables{loci, forward_indexes, reverse_indexes, samples, *keys,
                                 one_sample ? &*one_sample : nullptr},
                          *tree, *summary);

    const ReadCounts read = pipeline.wait_read();
    log.read(read, settings.threads);
    const long long pairs = read.pairs;
    log.assigned(pairs, pipeline.wait_assigned().cpu_seconds);
    const bool all_written = pipeline.wait_written();

    log.summary();
    summary->copy_to_standard_output();
    // A folder without all of the run's output keeps the mark, so that a rerun into it does not
    // append to what this run left (pairs whose files could not be created, or no summary).
    if (all_written && !summary->fell_back()) mark.clear();
    if (pipeline.rf_left_out() != 0) log.rf_left_out(pipeline.rf_left_out());
    stats.complete = all_written && !summary->fell_back();
    stats.pairs = static_cast<std::uint64_t>(pairs);
    stats.with_locus = pipeline.with_locus();
    stats.rf_left_out = pipeline.rf_left_out();
    stats.inputs = pipeline.file_counts();
    stats.count_samples(samples, pipeline.per_sample());
    for (const auto& [name, count] : stats.samples) stats.with_sample += count;
    const bool stats_written = report_stats(settings, stats, console);
    return log.finish(stats.complete && pipeline.all_mated() && stats_written);
  });
}

}  // namespace demultiplexer

// The batches of pairs that Sortaplex's pipeline stages hand on: filled by the reader,
// assigned and prepared for writing by a worker, written in run order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "file_keys.h"
#include "output_tree.h"
#include "records.h"
#include "summary.h"
#include "tree_writer.h"

namespace demultiplexer {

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
  SummaryRows counts;           // of the summary rows
  std::size_t rf_left_out = 0;  // single-end RF reads that -D leaves out

  std::span<PE_Read> used() { return {pairs.data(), size}; }
  // After the assignment: the files, records and summary rows of the pairs.
  void prepare(const FileKeys& keys, TreeWriter& tree, bool uniform, bool single_end = false) {
    files.resize(size);
    record_ends.resize(2 * size);
    records.clear();
    summary_rows.clear();
    counts.clear();
    rf_left_out = 0;
    for (std::size_t i = 0; i < size; ++i) {
      files[i] = &tree.files_of(keys.key(pairs[i]), pairs[i]);
      const std::size_t start = records.size();
      const std::size_t first = append_pair_records(pairs[i], uniform, records, single_end);
      rf_left_out += single_end && uniform && pairs[i].orientation == Orientation::RF;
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
  // Batch `number`, or null once the run is known to have fewer batches (or was cancelled).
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
      if (cancelled_ || (total_known_ && number >= total_)) return nullptr;
      changed_.wait(lock);
    }
  }
  void set_total(std::uint64_t total) {
    std::lock_guard<std::mutex> lock(mutex_);
    total_ = total;
    total_known_ = true;
    changed_.notify_all();
  }
  void cancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<PairBatch*> waiting_;  // at most the number of batches in flight
  std::uint64_t total_ = 0;
  bool total_known_ = false;
  bool cancelled_ = false;
};

}  // namespace demultiplexer

// The batches of pairs that Sortaplex's pipeline stages hand on: filled by the reader,
// assigned and prepared for writing by a worker, written in run order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "demultiplexer/file_keys.h"
#include "demultiplexer/output_tree.h"
#include "demultiplexer/records.h"
#include "demultiplexer/summary.h"
#include "demultiplexer/tree_writer.h"

namespace demultiplexer {

// Consecutive pairs of the run; the batches are reused, so their strings keep their storage.
// The workers fill in each pair's assignment, files, records and summary row, so that the
// stage taking the batches in run order only copies bytes.
struct PairBatch {
  std::vector<ReadPair> pairs;  // the first `size` are in use
  std::size_t size = 0;
  std::uint64_t number = 0;                  // position in the run
  std::vector<TreeWriter::FilePair*> files;  // of each pair
  std::string records;                       // each pair's R1 and R2 records, one after the other
  std::vector<std::size_t> record_ends;      // two per pair: where its R1 and R2 records end
  std::string summary_rows;
  SummaryRows counts;           // of the summary rows
  std::size_t rf_left_out = 0;  // single-end RF reads that -D leaves out

  std::span<ReadPair> used() { return {pairs.data(), size}; }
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

}  // namespace demultiplexer

#include "genotyper/seqstat_table.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <system_error>

#include "genotyper/table_output.h"
#include "genotyper/table_text.h"
#include "toolkit/parallel.h"

namespace genotyper {

namespace {

// Entries per block: one block's rows are formatted by one thread into a buffer of its own.
constexpr std::size_t block_entries = 1024;
// Blocks of a round, per thread: a round is formatted while the one before is written.
constexpr std::size_t blocks_per_thread = 1;

std::string header_line(const std::vector<std::string>& sample_names) {
  std::string line = "ID\tSEQ\t";
  for (const std::string& name : sample_names) (line += name) += '\t';
  line += '\n';
  return line;
}

// The rows of a run of entries, formatted into a byte buffer that only grows: each row is
// written through a pointer into room reserved for its longest form, and the counts of the
// entry's samples are spread into a dense row of keys first, so that a column costs a load
// and, for the usual zero, two bytes.
class RowFormatter {
 public:
  RowFormatter(const std::vector<std::int32_t>& keys, std::size_t distinct_keys)
      : keys_(keys), dense_(distinct_keys, 0) {}

  void format(const UniqueSeq* const* entries, std::size_t count) {
    used_ = 0;
    for (std::size_t i = 0; i < count; ++i) row(*entries[i]);
  }
  std::string_view text() const { return {bytes_.data(), used_}; }

 private:
  void row(const UniqueSeq& entry) {
    // 19 digits and a sign hold any count, one more byte its tab.
    const std::size_t longest = entry.id.size() + entry.seq.size() + 3 + 21 * keys_.size();
    if (bytes_.size() < used_ + longest)
      bytes_.resize(std::max(2 * bytes_.size(), used_ + longest));
    char* at = bytes_.data() + used_;
    at = std::copy(entry.id.begin(), entry.id.end(), at);
    *at++ = '\t';
    at = std::copy(entry.seq.begin(), entry.seq.end(), at);
    *at++ = '\t';
    for (const SampleCount& c : entry.depth) dense_[static_cast<std::size_t>(c.sample)] = c.count;
    for (std::int32_t key : keys_) {
      const std::int64_t count = dense_[static_cast<std::size_t>(key)];
      if (count == 0)
        *at++ = '0';
      else
        at = std::to_chars(at, at + 20, count).ptr;
      *at++ = '\t';
    }
    *at++ = '\n';
    for (const SampleCount& c : entry.depth) dense_[static_cast<std::size_t>(c.sample)] = 0;
    used_ = static_cast<std::size_t>(at - bytes_.data());
  }

  const std::vector<std::int32_t>& keys_;
  std::vector<std::int64_t> dense_;  // zero but while a row is formatted
  std::vector<char> bytes_;
  std::size_t used_ = 0;
};

}  // namespace

bool write_seqstat_table(const Catalogue& catalogue, const std::vector<std::string>& sample_names,
                         const std::string& path, toolkit::Console& console, int threads) {
  TableOutput table =
      open_table(path, "Can not create output file for Function OutputReadDepth", true, console);
  toolkit::OutputFile* out = table.out.get();
  out->write(header_line(sample_names));
  const std::vector<std::int32_t> keys = sample_keys(sample_names);
  const std::size_t distinct_keys =
      keys.empty() ? 0 : static_cast<std::size_t>(*std::max_element(keys.begin(), keys.end())) + 1;

  std::vector<const UniqueSeq*> entries;
  entries.reserve(catalogue.size());
  for (const UniqueSeq& entry : catalogue) entries.push_back(&entry);
  const std::size_t workers = threads > 1 ? static_cast<std::size_t>(threads) : 1;
  const std::size_t round_entries = workers * blocks_per_thread * block_entries;
  // Rounds of blocks, formatted on the threads; while this thread writes one round in order
  // (it alone writes: a write error ends the run from here), the next one is formatted.
  std::vector<RowFormatter> rounds[2] = {
      std::vector<RowFormatter>(workers * blocks_per_thread, RowFormatter(keys, distinct_keys)),
      std::vector<RowFormatter>(workers * blocks_per_thread, RowFormatter(keys, distinct_keys))};
  // Formats the round from entry `first` into `formatters`; returns its number of blocks.
  auto format_round = [&](std::vector<RowFormatter>& formatters, std::size_t first) {
    const std::size_t end = std::min(entries.size(), first + round_entries);
    auto format = [&](std::size_t threads_now) {
      toolkit::parallel_for(end - first, static_cast<int>(threads_now), block_entries,
                            [&](std::size_t begin, std::size_t stop, std::size_t) {
                              formatters[begin / block_entries].format(
                                  entries.data() + first + begin, stop - begin);
                            });
    };
    try {
      format(workers);
    } catch (const std::system_error&) {  // no thread could be started: this one does it all
      format(1);
    }
    return (end - first + block_entries - 1) / block_entries;
  };
  std::size_t blocks = format_round(rounds[0], 0);
  for (std::size_t first = 0, now = 0; blocks > 0; first += round_entries, now ^= 1) {
    const std::size_t next = first + round_entries;
    std::size_t next_blocks = 0;
    toolkit::TaskGroup ahead;
    const bool beside = next < entries.size() &&
                        !ahead.start([&] { next_blocks = format_round(rounds[now ^ 1], next); });
    for (std::size_t b = 0; b < blocks; ++b) out->write(rounds[now][b].text());
    if (beside)
      ahead.wait();
    else if (next < entries.size())
      next_blocks = format_round(rounds[now ^ 1], next);
    blocks = next_blocks;
  }
  out->close();
  return table.to_file;
}

std::string seqstat_text_plain(const Catalogue& catalogue,
                               const std::vector<std::string>& sample_names) {
  std::string text = header_line(sample_names);
  const std::vector<std::int32_t> keys = sample_keys(sample_names);
  for (const UniqueSeq& entry : catalogue) {
    ((text += entry.id) += '\t') += entry.seq;
    text += '\t';
    for (std::int32_t key : keys) {
      append_number(text, entry.depth.count(key));
      text += '\t';
    }
    text += '\n';
  }
  return text;
}

}  // namespace genotyper

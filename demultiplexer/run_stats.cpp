/*
 * Collects the run's counts per sample name, renders them as one line of JSON and puts that in a
 * file. Removing an earlier run's statistics ends the process on failure, whereas a failed write
 * is reported on the console and returned as false, leaving the decision to the caller.
 */
#include "demultiplexer/run_stats.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "project_version.h"
#include "toolkit/fatal.h"
#include "toolkit/output_file.h"

namespace demultiplexer {

// Row i of the table goes with counts[i]. Rows sharing a sample name are added up at the place of
// the first: rows A, B, A with counts 3, 5, 2 give A 5, B 5.
void RunStats::count_samples(const SampleList& table, const std::vector<std::uint64_t>& counts) {
  samples.clear();
  for (std::size_t i = 0; i < table.size(); ++i) {
    // A row past the end of counts still appears, with 0.
    const std::uint64_t n = i < counts.size() ? counts[i] : 0;
    bool merged = false;
    for (auto& [name, count] : samples) {
      if (name != table[i].sample_name) continue;
      count += n;
      merged = true;
      break;
    }
    if (!merged) samples.emplace_back(table[i].sample_name, n);
  }
}

std::string stats_json(const RunStats& stats) {
  using Json = nlohmann::ordered_json;
  // The ordered variant keeps keys in insertion order, so the samples stay in table order.
  Json json;
  json["program"] = "Sortaplex";
  json["version"] = toolkit::project_version;
  json["complete"] = stats.complete;
  json["single_end"] = stats.single_end;
  json["pairs"] = stats.pairs;
  json["with_locus"] = stats.with_locus;
  json["with_sample"] = stats.with_sample;
  if (stats.single_end) json["rf_left_out"] = stats.rf_left_out;
  json["inputs"] = Json::array();
  for (const PairStream::FileCounts& file : stats.inputs)
    json["inputs"].push_back({{"file", file.path},
                              {"records", file.records},
                              {"damaged", file.damaged},
                              {"unmated", file.unmated}});
  json["samples"] = Json::object();
  for (const auto& [name, count] : stats.samples) json["samples"][name] = count;
  // Bytes that are not UTF-8 (a file name in another encoding) become U+FFFD.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

void remove_stats(const std::string& path) {
  // ENOENT means there was nothing to remove, which is no error.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    toolkit::dief(1, "Can not remove the run statistics of an earlier run %s: %s\n", path.c_str(),
                  std::strerror(errno));
}

bool write_stats(const std::string& path, const RunStats& stats, toolkit::Console& console) {
  const std::string text = stats_json(stats);
  // The text is written beside the target and renamed at the end, so path never holds a
  // half-written file.
  const std::string part = path + ".part";
  int error = 0;
  std::FILE* out = std::fopen(part.c_str(), "w");
  if (!out) {
    error = errno;
  } else {
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (!written) error = errno;
    // Buffered data may reach the file only in fclose, so its failure counts too, but an earlier
    // error is kept.
    if (std::fclose(out) != 0 && error == 0) error = errno;
    // A short write that left errno at 0 would otherwise pass as success and be renamed into
    // place.
    if (!written && error == 0) error = EIO;
    if (error == 0 && std::rename(part.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(part.c_str());
  }
  if (error == 0) return true;
  console.flush();
  console.errf("Can not write run statistics %s: %s\n", path.c_str(), std::strerror(error));
  return false;
}

}  // namespace demultiplexer

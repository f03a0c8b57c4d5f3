// Tandora's sample list on any bytes, against a plain reading of the list: lines end at CR or
// LF, fields are the runs of characters other than space and tab, and each line of exactly two
// fields is a sample. The reader returns those samples in order, or rejects the list with a
// message (status 1) at the first sample whose name or path holds a NUL byte (the system would
// see only the part before it) or whose path names no readable file, and rejects a list
// without any sample. A list in gzip form, which the reader inflates, is checked only for
// usable samples. Each "PATH" in the input becomes the path of a file that exists, so that the
// fuzzer reaches accepted lists.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz_support.h"
#include "genotyper/sample_list.h"
#include "toolkit/console.h"
#include "toolkit/input_stream.h"

namespace {

// A file every sample may name: the harness itself.
std::string readable_path() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string("/dev/null") : self.string();
}

std::string with_readable_paths(std::string text, const std::string& path) {
  for (std::size_t at = text.find("PATH"); at != std::string::npos; at = text.find("PATH", at)) {
    text.replace(at, 4, path);
    at += path.size();
  }
  return text;
}

bool is_gzip(std::string_view bytes) { return bytes.substr(0, 2) == "\x1f\x8b"; }

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// A sample the rest of the run can use: a whole field for each part, the path readable.
bool usable(const genotyper::SampleFile& sample) {
  static const std::string not_in_a_field(" \t\r\n\0", 5);
  return !sample.name.empty() && !sample.path.empty() &&
         sample.name.find_first_of(not_in_a_field) == std::string::npos &&
         sample.path.find_first_of(not_in_a_field) == std::string::npos &&
         access(sample.path.c_str(), R_OK) == 0;
}

std::vector<std::string> fields_of(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t", i);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
    fields.emplace_back(line.substr(start, end - start));
    i = end;
  }
  return fields;
}

struct Expected {
  std::vector<genotyper::SampleFile> samples;
  bool rejected = false;
};

Expected plain_reading(std::string_view text) {
  Expected expected;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t end = std::min(text.find_first_of("\r\n", i), text.size());
    const std::vector<std::string> fields = fields_of(text.substr(i, end - i));
    i = end + 1;
    if (fields.size() != 2) continue;
    if (has_nul(fields[0]) || has_nul(fields[1]) || access(fields[1].c_str(), R_OK) != 0) {
      expected.rejected = true;
      return expected;
    }
    expected.samples.push_back({fields[0], fields[1]});
  }
  expected.rejected = expected.samples.empty();
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = readable_path();
  const std::string text =
      with_readable_paths(std::string(reinterpret_cast<const char*>(data), size), path);
  const bool gzip = is_gzip(text);
  const Expected expected = gzip ? Expected{} : plain_reading(text);
  std::vector<genotyper::SampleFile> samples;
  try {
    samples = genotyper::read_sample_list(*toolkit::InputStream::from_bytes(text, "list.txt"),
                                          toolkit::quiet_console());
  } catch (const fuzz::Rejected& rejected) {
    if (rejected.status != 1 || rejected.message.empty() || rejected.message.back() != '\n' ||
        (!gzip && !expected.rejected))
      std::abort();
    return 0;
  }
  if (samples.empty() || !std::all_of(samples.begin(), samples.end(), usable)) std::abort();
  if (gzip) return 0;
  if (expected.rejected || samples.size() != expected.samples.size()) std::abort();
  for (std::size_t i = 0; i < samples.size(); ++i)
    if (samples[i].name != expected.samples[i].name || samples[i].path != expected.samples[i].path)
      std::abort();
  return 0;
}

// Tandora's sample list on any bytes: it is accepted or rejected with a message. An accepted
// list holds at least one sample, and every name and FASTQ path is one whole field: not empty,
// without blanks, line breaks or NUL bytes, and the path readable. Each "PATH" in the input
// becomes the path of a file that exists, so that the fuzzer reaches accepted lists.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "fuzz_support.h"
#include "sample_list.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = readable_path();
  std::string text =
      with_readable_paths(std::string(reinterpret_cast<const char*>(data), size), path);
  std::vector<genotyper::Fq_File> files;
  try {
    auto in = toolkit::InputStream::from_bytes(std::move(text), "fuzz_list.txt");
    files = genotyper::read_sample_list(*in);
  } catch (const fuzz::Rejected& rejected) {
    if (rejected.status != 1 || rejected.message.empty() || rejected.message.back() != '\n')
      std::abort();
    return 0;
  }
  if (files.empty()) std::abort();
  static const std::string not_in_a_field(" \t\r\n\0", 5);
  for (const genotyper::Fq_File& file : files) {
    if (file.name.empty() || file.path.empty()) std::abort();
    if (file.name.find_first_of(not_in_a_field) != std::string::npos ||
        file.path.find_first_of(not_in_a_field) != std::string::npos)
      std::abort();
    if (access(file.path.c_str(), R_OK) != 0) std::abort();
  }
  return 0;
}

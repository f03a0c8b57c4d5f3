// Any bytes through FastqReader: every record it returns is well formed, and writing the
// records out again as plain four-line FASTQ reads back as the same records with nothing
// damaged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "toolkit/fastq_reader.h"

namespace {

struct Read {
  std::string header, seq, qual;
  bool operator==(const Read&) const = default;
};

std::vector<Read> read_all(const std::string& bytes, std::uint64_t& damaged) {
  toolkit::FastqReader reader(toolkit::InputStream::from_bytes(bytes, "fuzz.fastq"),
                              toolkit::id_after_at_up_to_blank);
  std::vector<Read> out;
  toolkit::FastqRecord r;
  while (reader.next(r)) {
    if (r.header.empty() || r.header[0] != '@' || r.seq.size() != r.qual.size()) std::abort();
    if (r.header.find_first_of("\r\n") != std::string::npos ||
        r.seq.find_first_of("\r\n+") != std::string::npos ||
        r.qual.find_first_of("\r\n") != std::string::npos)
      std::abort();
    if (r.header.compare(1, r.id.size(), r.id) != 0) std::abort();
    out.push_back({r.header, r.seq, r.qual});
  }
  damaged = reader.damaged();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<Read> records;
  std::uint64_t damaged = 0;
  try {
    records = read_all(bytes, damaged);
  } catch (const fuzz::Rejected&) {
    return 0;  // damaged gzip data: rejected with a message, as it must be
  }
  std::string again;
  for (const Read& r : records) again += r.header + "\n" + r.seq + "\n+\n" + r.qual + "\n";
  std::uint64_t damaged_again = 0;
  if (read_all(again, damaged_again) != records || damaged_again != 0) std::abort();
  return 0;
}

// Plain and gzip bytes through InputStream with both inflate engines: what both engines accept
// comes out the same, plain bytes come out unchanged, and damaged gzip data is rejected with a
// message naming the stream, never with a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "toolkit/input_stream.h"

namespace {

constexpr toolkit::InputStream::ByteSet newline = toolkit::make_byte_set("\n");

// Reads everything with the mix of calls the readers make, returning the bytes or, after a
// rejection, the message.
std::string drain(const std::string& bytes, toolkit::GzipEngine engine, bool& rejected) {
  std::string out;
  rejected = false;
  try {
    auto in = toolkit::InputStream::from_bytes(bytes, "fuzz.gz", engine);
    for (int turn = 0;; ++turn) {
      if (turn % 3 == 0) {
        int c = in->get();
        if (c == toolkit::InputStream::end_of_input) break;
        in->unget(c);
        c = in->get();
        out.push_back(static_cast<char>(c));
      } else {
        int stop = in->append_until(out, newline, 1 + static_cast<std::size_t>(turn % 7));
        if (stop == toolkit::InputStream::end_of_input) break;
      }
    }
    if (!in->eof()) std::abort();
  } catch (const fuzz::Rejected& r) {
    rejected = true;
    if (r.status != 1 || r.message.find("fuzz.gz") == std::string::npos) std::abort();
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  bool isal_rejected = false;
  bool zlib_rejected = false;
  const std::string isal = drain(bytes, toolkit::GzipEngine::Isal, isal_rejected);
  const std::string zlib = drain(bytes, toolkit::GzipEngine::Zlib, zlib_rejected);
  if (!isal_rejected && !zlib_rejected && isal != zlib) std::abort();
  if (bytes.size() < 2 || bytes[0] != '\x1f' || bytes[1] != '\x8b')
    if (isal_rejected || isal != bytes) std::abort();  // plain bytes come out unchanged
  return 0;
}

/*
 * Loads a table into memory as one string and cuts it into tokens, each with its line number for
 * later messages.
 */
#include "demultiplexer/table_tokens.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "toolkit/fatal.h"
#include "toolkit/input_stream.h"

namespace demultiplexer {

namespace {
// The blanks of the standard formatted input's "%s" conversion in the C locale.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
}  // namespace

std::string read_table_text(const std::string& path, std::string_view open_failure,
                            toolkit::Console& console) {
  std::unique_ptr<toolkit::InputStream> in = toolkit::InputStream::open(path);
  if (!in) {
    // Kept before the message is built, since building strings may change errno.
    const int error = errno;
    toolkit::die(console, 1, path + ": " + std::strerror(error) + "\n",
                 std::string(open_failure) + "\n");
  }
  std::string text;
  // With no byte to stop at, the read goes on to the end of the input.
  const toolkit::InputStream::ByteSet no_stop{};
  in->append_until(text, no_stop);
  return text;
}

std::vector<TableToken> split_table_tokens(std::string_view text) {
  std::vector<TableToken> tokens;
  int line = 1;
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_blank(text[i])) {
      line += text[i] == '\n';
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && !is_blank(text[i])) ++i;
    tokens.push_back({std::string(text.substr(start, i - start)), line});
  }
  return tokens;
}

}  // namespace demultiplexer

#include "table_tokens.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fatal.h"
#include "input_stream.h"

namespace demultiplexer {

namespace {
// The blanks of the standard formatted input's "%s" conversion in the C locale.
bool is_blank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
}  // namespace

std::vector<std::string> read_table_tokens(const std::string& path,
                                           std::string_view open_failure) {
  std::unique_ptr<InputStream> in = InputStream::open(path);
  if (!in) {
    int error = errno;
    std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(error));
    std::fwrite(open_failure.data(), 1, open_failure.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    std::exit(1);
  }
  std::vector<std::string> tokens;
  std::string token;
  for (int c = in->get(); c != InputStream::end_of_input; c = in->get()) {
    if (is_blank(c)) {
      if (!token.empty()) tokens.push_back(std::move(token));
      token.clear();
    } else {
      token.push_back(static_cast<char>(c));
    }
  }
  if (!token.empty()) tokens.push_back(std::move(token));
  return tokens;
}

void check_path_name(std::string_view name, std::string_view what, const std::string& path) {
  if (name.find('/') == std::string_view::npos && name != "." && name != "..") return;
  std::string message = "invalid ";
  message.append(what).append(" \"").append(name).append("\" in ").append(path);
  message.append(
      ": a name that becomes a file or directory name may not contain \"/\" or be "
      "\".\" or \"..\"\n");
  die(1, message);
}

}  // namespace demultiplexer

#include "toolkit/text.h"

#include <algorithm>
#include <cstdio>

namespace toolkit {

namespace {
constexpr int LF = '\n';
constexpr int CR = '\r';
}  // namespace

namespace {
constexpr InputStream::ByteSet line_breaks = make_byte_set("\r\n");
constexpr InputStream::ByteSet plus_or_line_breaks = make_byte_set("+\r\n");
}  // namespace

int fgetline(InputStream& in, std::string& line) {
  line.clear();
  if (in.eof()) return 0;
  int c = in.append_until(line, line_breaks);
  if (c != InputStream::end_of_input) {
    in.get();
    // LF, CR, LF CR and CR LF each end one line. After any of them look one character further,
    // so that the end of input is noticed at the same point whatever the break style.
    int partner = c == LF ? CR : LF;
    int next = in.get();
    if (next == partner) next = in.get();
    in.unget(next);
  }
  return static_cast<int>(line.size());
}

int splitline(std::string_view text, std::vector<std::string>& fields) {
  fields.clear();
  std::size_t at = 0;
  while (at < text.size()) {
    at = text.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) break;
    std::size_t stop = text.find_first_of(" \t", at);
    if (stop == std::string_view::npos) stop = text.size();
    fields.emplace_back(text.substr(at, stop - at));
    at = stop;
  }
  return static_cast<int>(fields.size());
}

Span CopyStrSpan(std::size_t text_length, int start, int end) {
  const long long length = static_cast<long long>(text_length);
  long long s = start;
  long long e = end;
  if (s < 0) s = 0;
  if (e < 0) e = length;
  if (e < s) std::swap(s, e);
  if (e > length) e = length;
  if (s > length) s = 0;
  return {static_cast<int>(s), static_cast<int>(e - s)};
}

std::string CopyStr(std::string_view text, int start, int end) {
  Span span = CopyStrSpan(text.size(), start, end);
  return std::string(
      text.substr(static_cast<std::size_t>(span.start), static_cast<std::size_t>(span.length)));
}

void get_seq(InputStream& in, std::string& seq) {
  seq.clear();
  if (in.eof()) return;
  // Line breaks are dropped; the "+" that ends the sequence stays in the stream.
  for (;;) {
    int c = in.append_until(seq, plus_or_line_breaks);
    if (c == '+' || c == InputStream::end_of_input) return;
    in.get();
  }
}

int get_seq_qual(InputStream& in, int count, std::string& qual) {
  qual.clear();
  // Line breaks inside a wrapped quality string are dropped and do not count.
  while (static_cast<int>(qual.size()) < count) {
    int c = in.append_until(qual, line_breaks, static_cast<std::size_t>(count) - qual.size());
    if (c == InputStream::end_of_input || c == InputStream::limit_reached) break;
    in.get();
  }
  while (!in.eof()) {
    int c = in.get();
    if (c == CR || c == LF) continue;
    in.unget(c);
    break;
  }
  return static_cast<int>(qual.size());
}

std::string format_text(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

}  // namespace toolkit

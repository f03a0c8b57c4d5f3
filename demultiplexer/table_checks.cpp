#include "demultiplexer/table_checks.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace demultiplexer {

namespace {

constexpr std::string_view nucleotide_codes = "ACGTURYSWKMBDHVN";

constexpr std::array<bool, 256> nucleotide_table() {
  std::array<bool, 256> table{};
  for (char c : nucleotide_codes) {
    table[static_cast<unsigned char>(c)] = true;
    table[static_cast<unsigned char>(c - 'A' + 'a')] = true;
  }
  return table;
}

constexpr std::array<bool, 256> is_nucleotide = nucleotide_table();

bool is_control(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7f;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (is_control(c)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

bool make_nucleotide_sequence(std::string& seq) {
  for (char& c : seq) {
    if (!is_nucleotide[static_cast<unsigned char>(c)]) return false;
    if (c >= 'a') c = static_cast<char>(c - 'a' + 'A');
  }
  return true;
}

void check_path_name(std::string_view name, std::string_view what, const std::string& path,
                     int line) {
  if (name.find('/') != std::string_view::npos || name == "." || name == "..") {
    std::string message = "invalid ";
    message.append(what).append(" ").append(quoted(name)).append(" in ").append(path);
    message.append(
        ": a name that becomes a file or directory name may not contain \"/\" or be "
        "\".\" or \"..\"");
    throw TableError(message);
  }
  if (std::any_of(name.begin(), name.end(), is_control)) {
    std::string message = "invalid ";
    message.append(what).append(" ").append(quoted(name)).append(" in ").append(path);
    message.append(", line ").append(std::to_string(line));
    message.append(
        ": a name that becomes a file or directory name may not hold control characters");
    throw TableError(message);
  }
}

bool same_file_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace demultiplexer

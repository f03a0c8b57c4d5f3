#include "demultiplexer/table_checks.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace demultiplexer {

namespace {

constexpr std::string_view nucleotide_codes = "ACGTURYSWKMBDHVN";

// Built at compile time, with each letter entered in both cases: 'R' sets entries 82 and 114.
constexpr std::array<bool, 256> nucleotide_table() {
  std::array<bool, 256> table{};
  for (char c : nucleotide_codes) {
    table[static_cast<unsigned char>(c)] = true;
    table[static_cast<unsigned char>(c - 'A' + 'a')] = true;
  }
  return table;
}

constexpr std::array<bool, 256> is_nucleotide = nucleotide_table();

// The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be negative
// there and count as control characters.
bool is_control(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7f;
}

// Changes only A to Z, whatever the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `name` holds, in UTF-8, a blank or invisible character that is not ASCII (the
// non-breaking space spreadsheets write, the other Unicode spaces, a zero-width space, a byte
// order mark). Tables split on ASCII blanks only, so such a character stays inside a name, where
// it looks like a separator to a person and to other readers of the table.
bool holds_unicode_blank(std::string_view name) {
  static constexpr std::array<std::string_view, 9> blanks = {
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80",    "\xE2\x81\x9F",
      "\xE3\x80\x80", "\xEF\xBB\xBF", "\xE1\xA0\x8E", "\xE2\x81\xA0"};
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (static_cast<unsigned char>(name[i]) < 0x80) continue;
    const std::string_view rest = name.substr(i);
    for (std::string_view blank : blanks) {
      if (!rest.starts_with(blank)) continue;
      // U+2000 to U+200F and U+2028 to U+202F only: the rest of that block is punctuation.
      if (blank == "\xE2\x80") {
        const auto next = rest.size() > 2 ? static_cast<unsigned char>(rest[2]) : 0;
        if (!((next >= 0x80 && next <= 0x8F) || (next >= 0xA8 && next <= 0xAF))) continue;
      }
      return true;
    }
  }
  return false;
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (is_control(c)) {
      // An escape takes four characters and a NUL: a tab becomes \x09.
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

// Letters before the first bad one are already changed when this returns false: "acxg" is left as
// "ACxg". An empty sequence passes, and U stays U.
bool make_nucleotide_sequence(std::string& seq) {
  for (char& c : seq) {
    if (!is_nucleotide[static_cast<unsigned char>(c)]) return false;
    // The table has let only letters through, so anything from 'a' up is a lower-case letter.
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
  if (holds_unicode_blank(name)) {
    std::string message = "invalid ";
    message.append(what).append(" ").append(quoted(name)).append(" in ").append(path);
    message.append(", line ").append(std::to_string(line));
    message.append(
        ": a name may not hold a space or invisible character other than the ASCII blanks "
        "that separate the table's fields (a non-breaking space from a spreadsheet?)");
    throw TableError(message);
  }
}

bool same_file_name(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal is given no end for b and would read past a
  // shorter one. "LocA" and "loca" are equal.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace demultiplexer

// Appending the numbers of Tandora's tab-separated tables to a line under construction.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>

namespace genotyper {

inline void append_number(std::string& text, std::int64_t value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, result.ptr);
}

}  // namespace genotyper

// A large block of memory mapped from the system: its pages are given on first use, so that a
// program holds only the part it has touched, and parts of it can be given back early, on
// several threads at once, before the whole is unmapped.
#pragma once

#include <cstddef>

namespace toolkit {

class PageArea {
 public:
  // `bytes` bytes, at least one page; throws std::bad_alloc when the system has no room.
  explicit PageArea(std::size_t bytes);
  ~PageArea();
  PageArea(const PageArea&) = delete;
  PageArea& operator=(const PageArea&) = delete;

  char* data() const { return data_; }
  std::size_t size() const { return size_; }
  // Gives back the pages that lie wholly in [from, from + bytes); they read as zeros after.
  void release(char* from, std::size_t bytes) const;

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace toolkit

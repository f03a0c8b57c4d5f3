#include "page_area.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace toolkit {

namespace {
std::size_t page_size() {
  static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}
}  // namespace

PageArea::PageArea(std::size_t bytes) : size_(std::max(bytes, page_size())) {
  void* start = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<char*>(start);
}

PageArea::~PageArea() { ::munmap(data_, size_); }

void PageArea::release(char* from, std::size_t bytes) const {
  const std::size_t page = page_size();
  const auto area = reinterpret_cast<std::uintptr_t>(data_);
  const auto begin = std::max(reinterpret_cast<std::uintptr_t>(from), area);
  const auto end = std::min(begin + bytes, area + size_);
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t last = end / page * page;
  // Only advice: where the system declines, the pages go with the whole area.
  if (first < last) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace toolkit

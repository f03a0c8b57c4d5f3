#include "page_area.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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
  // The area starts on a page, so whole pages are whole pages of offsets.
  const std::size_t page = page_size();
  const std::size_t begin =
      from > data_ ? std::min(static_cast<std::size_t>(from - data_), size_) : 0;
  const std::size_t end = std::min(begin + std::min(bytes, size_), size_);
  const std::size_t first = (begin + page - 1) / page * page;
  const std::size_t last = end / page * page;
  // Only advice: where the system declines, the pages go with the whole area.
  if (first < last) ::madvise(data_ + first, last - first, MADV_DONTNEED);
}

}  // namespace toolkit

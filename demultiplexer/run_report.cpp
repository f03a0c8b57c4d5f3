#include "run_report.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace demultiplexer {

std::size_t slice_size(std::size_t pairs, std::size_t threads) {
  return pairs / threads + (pairs % threads != 0 ? 1 : 0);
}

void print_slices(int threads, long long pairs) {
  const auto n = static_cast<std::size_t>(pairs);
  const auto count = static_cast<std::size_t>(threads);
  const std::size_t size = slice_size(n, count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t start = std::min(i * size, n);
    std::printf("thread %d has reads %ld\n", static_cast<int>(i),
                static_cast<long>(std::min(size, n - start)));
  }
}

int finish_run(bool all_written) {
  std::printf("Free Primer\n");
  std::printf("Free reads\n");
  std::printf("Free index\n");
  std::printf("Free samples\n");
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "Can not write standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return all_written ? 0 : 1;
}

}  // namespace demultiplexer

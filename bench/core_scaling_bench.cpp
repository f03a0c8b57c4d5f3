// How fast one core runs when others are busy: the alignment kernel of both programs, on data
// that fits in each core's own cache, first on one thread, then on N threads at once (each its
// own copy of the work). Work that shares nothing can gain at most N times the one thread's
// speed divided by how much slower each thread then runs; on a shared or virtual machine that
// is often well below N. Prints one line:
//   core_scaling <N> <one thread's seconds> <seconds per thread at N> <most gain at N>
//   core_scaling_bench [THREADS] (default 8)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "toolkit/aligner.h"
#include "toolkit/parallel.h"

namespace {

// Aligns two fixed 60-base sequences `rounds` times and returns the seconds it took.
double align_rounds(int rounds) {
  const std::string a = "TGTAAAACGACGGCCAGTACGTTAGCCATAGAGAGAGAGAGAGAGAGAGATTGCAGGCATT";
  const std::string b = "TGTAAAACGACGGCAGTACGTTAGCCATAGAGAGAGAGAGAGAGAGATTGCAGGCATTCA";
  toolkit::AlignerScratch scratch;
  std::string aligned_a;
  std::string aligned_b;
  const auto start = std::chrono::steady_clock::now();
  std::size_t columns = 0;
  for (int r = 0; r < rounds; ++r) {
    toolkit::needleman_wunsch(a, b, aligned_a, aligned_b, scratch);
    columns += aligned_a.size();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (columns == 0) std::puts("");  // keeps the work from being left out
  return seconds;
}

// Every one of `threads` threads runs the same rounds, starting together (or after a second,
// should some thread not start); the mean seconds.
double seconds_per_thread(int threads, int rounds) {
  std::vector<double> seconds(static_cast<std::size_t>(threads));
  std::atomic<int> ready{0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  toolkit::parallel_for(
      seconds.size(), threads, 1, [&](std::size_t begin, std::size_t, std::size_t) {
        ready.fetch_add(1);
        while (ready.load() < threads && std::chrono::steady_clock::now() < deadline) {
        }
        seconds[begin] = align_rounds(rounds);
      });
  double sum = 0;
  for (double s : seconds) sum += s;
  return sum / threads;
}

}  // namespace

int main(int argc, char** argv) {
  const int threads = argc > 1 ? std::atoi(argv[1]) : 8;
  if (threads < 1) {
    std::fprintf(stderr, "core_scaling_bench: THREADS must be at least 1\n");
    return 1;
  }
  constexpr int rounds = 20000;
  align_rounds(rounds / 10);  // warms the scratch and the caches
  const double one = seconds_per_thread(1, rounds);
  const double many = seconds_per_thread(threads, rounds);
  std::printf("core_scaling %d %.4f %.4f %.2f\n", threads, one, many, threads * one / many);
  return 0;
}

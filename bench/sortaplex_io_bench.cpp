// Sortaplex's loading and output on a run of 200,000 pairs of 2 x 250 bases: read_pairs from
// plain and gzip FASTQ, and write_pairs into a tree of 48 loci with 8 or 384 samples each, on
// one or several threads.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../demultiplexer/output_tree.h"
#include "../demultiplexer/pair_loading.h"
#include "../tests/common/test_support.h"
#include "toolkit/console.h"

using namespace demultiplexer;

namespace {

// Times the loading of read pairs and the writing of assigned ones, both from the same generated
// FASTQ data. run_files() writes the files into the temporary directory on its first call, and the
// benchmarks pick their paths from it by position. The loading benchmark reads them on the clock.
// The output benchmark loads the plain ones once off the clock, sets loci and samples at random in
// place of the real assignment, and times only the making of the output tree.
constexpr std::size_t run_pairs = 200000;
constexpr std::size_t read_length = 250;

// The run's files live in a temporary directory, removed at exit.
const test_support::TempDir work;
const std::filesystem::path& work_dir() { return work.path(); }

std::string fastq(int read, std::mt19937_64& rng) {
  std::string text;
  text.reserve(run_pairs * (2 * read_length + 40));
  std::string seq(read_length, 'A');
  std::string qual(read_length, 'I');
  for (std::size_t i = 0; i < run_pairs; ++i) {
    for (char& c : seq) c = "ACGT"[rng() & 3];
    // The characters run from '#' to 'J', which is quality 2 to 41 at the usual offset of 33.
    for (char& c : qual) c = static_cast<char>('#' + rng() % 40);
    // Apart from the read number after the space, record i has the same header in both files, so
    // mates carry the same ID.
    text += "@M01:42:000000000-A1B2C:1:1101:" + std::to_string(10000 + i) + ":1 " +
            std::to_string(read) + ":N:0:1\n" + seq + "\n+\n" + qual + "\n";
  }
  return text;
}

// The two FASTQ files, written once: plain, and gzip-compressed.
const std::vector<std::string>& run_files() {
  static const std::vector<std::string> files = [] {
    std::mt19937_64 rng(7);
    std::vector<std::string> paths;
    for (int read : {1, 2}) {
      std::string text = fastq(read, rng);
      std::string plain = (work_dir() / ("R" + std::to_string(read) + ".fastq")).string();
      // The temporary stream closes at the end of this statement, so the file is complete before
      // it is read.
      std::ofstream(plain, std::ios::binary) << text;
      gzFile gz = gzopen((plain + ".gz").c_str(), "wb1");
      gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
      gzclose(gz);
      paths.push_back(plain);
    }
    return std::vector<std::string>{paths[0], paths[1], paths[0] + ".gz", paths[1] + ".gz"};
  }();
  return files;
}

void BM_ReadsPEReads(benchmark::State& state) {
  const auto& files = run_files();
  // Paths 0 and 1 are the plain files, 2 and 3 the gzip ones.
  const std::size_t first = state.range(0) ? 2 : 0;
  for (auto _ : state) {
    // The list is destroyed at the end of each iteration, so freeing it is timed too.
    PairList pairs = read_pairs(files[first], files[first + 1], toolkit::quiet_console());
    benchmark::DoNotOptimize(pairs.data());
    if (pairs.size() != run_pairs) state.SkipWithError("pairs lost");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * run_pairs));
  state.SetLabel(state.range(0) ? "gzip" : "plain");
}
BENCHMARK(BM_ReadsPEReads)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Pairs spread over 48 loci and `samples` samples per locus, with 5 % unassigned; in both
// orientations, written with -D on `threads` threads.
void BM_OutputReads(benchmark::State& state) {
  const int samples_per_locus = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  const auto& files = run_files();
  PairList pairs = read_pairs(files[0], files[1], toolkit::quiet_console());
  LocusList loci;
  for (int l = 0; l < 48; ++l) loci.push_back({"locus" + std::to_string(l), "A", "C"});
  IndexList forward;
  IndexList reverse{{"R01", "G"}};
  SampleList samples;
  // Sample s uses forward index s and the single reverse index, so one draw of s below sets three
  // pointers that agree.
  for (int s = 0; s < samples_per_locus; ++s) {
    forward.push_back({"F" + std::to_string(s), "T"});
    samples.push_back({"sample" + std::to_string(s), forward.back().index_name, "R01"});
  }
  std::mt19937_64 rng(11);
  for (ReadPair& pair : pairs) {
    if (rng() % 20 == 0) continue;
    // Pointers into the lists are taken only now that the lists are complete; adding to them
    // afterwards could move their elements.
    pair.locus = &loci[rng() % loci.size()];
    pair.orientation = rng() & 1 ? Orientation::FR : Orientation::RF;
    std::size_t s = rng() % samples.size();
    pair.forward_index = &forward[s];
    pair.reverse_index = &reverse[0];
    pair.sample = &samples[s];
  }
  const std::string out = (work_dir() / "out").string();
  for (auto _ : state) {
    state.PauseTiming();
    // Clears the last iteration's tree off the clock, so that each iteration starts from an empty
    // directory.
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    state.ResumeTiming();
    create_output_dir(loci, out);
    if (!write_pairs(pairs, out, true, threads, toolkit::quiet_console()))
      state.SkipWithError("output failed");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * run_pairs));
  // 8 samples make 384 file pairs with some 495 read pairs each; 384 samples make 18,432 with
  // about ten.
  state.SetLabel(std::to_string(48 * samples_per_locus) + " file pairs");
}
BENCHMARK(BM_OutputReads)
    ->ArgNames({"samples", "threads"})
    ->ArgsProduct({{8, 384}, {1, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

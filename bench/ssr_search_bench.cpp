// The SSR search over a catalogue of 100,000 distinct 250-base amplicon reads, on 1, 2, 4 and 8
// worker threads, and the repeat scan of single reads.
//
// Reads are generated with a fixed seed: random flanks around one SSR per read (unit of 2 to 5
// bases; 6-25 copies of a dinucleotide, 4-15 of a tri-, 3-12 of a tetra-, 3-10 of a
// pentanucleotide unit: repeats of up to about 50 bases), a fifth of them with one substituted,
// missing or extra base, and one read in ten without any SSR. The cost of a read grows with the
// length of its repeat: the alternatives tried behind the repeat's end reach more states.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "genotyper/records.h"
#include "genotyper/repeat_scan.h"
#include "genotyper/ssr_search.h"
#include "toolkit/console.h"

namespace {

using namespace genotyper;

constexpr std::size_t read_count = 100000;
constexpr std::size_t read_length = 250;

std::string random_bases(std::mt19937_64& rng, std::size_t n) {
  static constexpr char bases[] = "ACGT";
  std::string s(n, 'A');
  for (char& c : s) c = bases[rng() % 4];
  return s;
}

std::string make_read(std::mt19937_64& rng) {
  if (rng() % 10 == 0) return random_bases(rng, read_length);
  std::size_t unit_length = 2 + rng() % 4;
  std::string unit = random_bases(rng, unit_length);
  while (unit.find_first_not_of(unit[0]) == std::string::npos)
    unit = random_bases(rng, unit_length);
  std::string repeat;
  static constexpr std::size_t least[] = {0, 0, 6, 4, 3, 3};
  static constexpr std::size_t most[] = {0, 0, 25, 15, 12, 10};
  std::size_t copies = least[unit_length] + rng() % (most[unit_length] - least[unit_length] + 1);
  for (; copies > 0; --copies) repeat += unit;
  if (rng() % 5 == 0) {
    std::size_t at = rng() % repeat.size();
    switch (rng() % 3) {
      case 0: repeat[at] = repeat[at] == 'A' ? 'C' : 'A'; break;
      case 1: repeat.erase(at, 1); break;
      default: repeat.insert(at, 1, "ACGT"[rng() % 4]); break;
    }
  }
  std::size_t left = 20 + rng() % 80;
  std::string read = random_bases(rng, left) + repeat;
  read += random_bases(rng, read_length > read.size() ? read_length - read.size() : 0);
  read.resize(read_length);
  return read;
}

const Catalogue& catalogue() {
  static const Catalogue* built = [] {
    auto* table = new Catalogue();
    std::mt19937_64 rng(20240611);
    std::size_t n = 0;
    while (table->size() < read_count) {
      auto entry = std::make_unique<UniqueSeq>();
      entry->seq = make_read(rng);
      if (table->find(entry->seq)) continue;
      entry->id = "read" + std::to_string(n++);
      table->add(std::move(entry));
    }
    return table;
  }();
  return *built;
}

void BM_SSRSearch(benchmark::State& state) {
  const Catalogue& reads = catalogue();
  const int threads = static_cast<int>(state.range(0));
  std::size_t hits = 0;
  for (auto _ : state) {
    HitList joined =
        genotyper::search_ssrs(reads, threads, genotyper::ScanSettings{}, toolkit::quiet_console());
    hits = joined.size();
    benchmark::DoNotOptimize(joined.data());
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["reads/s"] = benchmark::Counter(
      static_cast<double>(reads.size()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SSRSearch)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ScanOneRead(benchmark::State& state) {
  const UniqueSeq& entry = *catalogue().begin();
  genotyper::ScanSeq scan{entry.id, entry.seq, static_cast<std::uint32_t>(entry.seq.size())};
  genotyper::ScanScratch scratch;
  HitList hits;
  hits.reserve(16);
  for (auto _ : state) {
    hits.clear();
    genotyper::find_repeats(scan, hits, genotyper::ScanSettings{}, scratch);
    benchmark::DoNotOptimize(hits.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * entry.seq.size()));
}
BENCHMARK(BM_ScanOneRead);

}  // namespace

BENCHMARK_MAIN();

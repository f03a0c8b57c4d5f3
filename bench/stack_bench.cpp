// Stack construction on simulated SSR hits: dozens of loci of di- to pentanucleotide motifs,
// several alleles each, sequencing errors in the flanks, reads of the other strand and a few
// stray hits with unrelated flanks. Every hit stands for one distinct read, as the catalogue
// hands them over.
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "genotyper/stacks.h"
#include "toolkit/sequence.h"

namespace {

using namespace genotyper;

struct SimulatedHits {
  std::vector<std::string> reads;
  HitList hits;
};

std::string random_bases(std::mt19937& rng, std::size_t n) {
  std::string s(n, 'A');
  for (char& c : s) c = "ACGT"[rng() % 4];
  return s;
}

// Substitutions at 0.8% and insertions or deletions at 0.1% per base.
std::string with_errors(std::mt19937& rng, const std::string& s) {
  std::string out;
  out.reserve(s.size() + 4);
  std::uniform_real_distribution<double> p(0.0, 1.0);
  for (char c : s) {
    double x = p(rng);
    if (x < 0.008) {
      out += "ACGT"[rng() % 4];
    } else if (x < 0.0085) {
      // deleted
    } else if (x < 0.009) {
      out += c;
      out += "ACGT"[rng() % 4];
    } else {
      out += c;
    }
  }
  return out;
}

const SimulatedHits& simulated(std::size_t count) {
  static std::map<std::size_t, SimulatedHits> made;
  auto found = made.find(count);
  if (found != made.end()) return found->second;
  SimulatedHits& sim = made[count];
  std::mt19937 rng(42);
  const char* motifs[] = {"AC", "AG", "AAT", "AGC", "AGAT", "AAAG", "AAAAT", "AGAGC"};
  struct Locus {
    std::string left, right, motif;
  };
  std::vector<Locus> loci;
  for (int k = 0; k < 48; ++k)
    loci.push_back({random_bases(rng, 60), random_bases(rng, 60), motifs[rng() % 8]});
  sim.reads.reserve(count);
  sim.hits.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string left, right, motif;
    if (rng() % 50 == 0) {  // a stray hit with flanks of its own
      left = random_bases(rng, 60);
      right = random_bases(rng, 60);
      motif = motifs[rng() % 8];
    } else {
      const Locus& locus = loci[rng() % loci.size()];
      left = with_errors(rng, locus.left);
      right = with_errors(rng, locus.right);
      motif = locus.motif;
    }
    std::string unit = motif;
    std::string repeat;
    const std::size_t units = 5 + rng() % 8;
    for (std::size_t u = 0; u < units; ++u) repeat += unit;
    std::string read = left + repeat + right;
    int start = static_cast<int>(left.size()) + 1;
    int end = static_cast<int>(left.size() + repeat.size());
    if (rng() % 10 == 0) {  // the other strand
      read = toolkit::reverse_seq(read);
      start = static_cast<int>(read.size()) - end + 1;
      end = start + static_cast<int>(repeat.size()) - 1;
    }
    sim.reads.push_back(std::move(read));
    SsrHit hit;
    hit.seq = sim.reads.back();
    hit.id = hit.seq;
    hit.start = start;
    hit.end = end;
    hit.motif = motif;
    sim.hits.push_back(hit);
  }
  return sim;
}

void BM_ConstructStacks(benchmark::State& state) {
  const SimulatedHits& sim = simulated(static_cast<std::size_t>(state.range(0)));
  std::int64_t stacks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    HitList hits = sim.hits;
    state.ResumeTiming();
    stacks = construct_stacks(hits, 2, 0.85f, static_cast<int>(state.range(1)));
    benchmark::DoNotOptimize(hits.data());
  }
  state.counters["stacks"] = static_cast<double>(stacks);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ConstructStacks)
    ->ArgsProduct({{10000, 100000, 1000000}, {1, 4, 8}})
    ->ArgNames({"hits", "threads"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

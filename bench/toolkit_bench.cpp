// Microbenchmarks of the toolkit kernels: the aligner, the approximate search with and without
// its edit-distance bound, and FASTQ reading (plain, gzip through ISA-L and through zlib).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "toolkit/aligner.h"
#include "toolkit/fastq_reader.h"
#include "toolkit/input_stream.h"
#include "toolkit/search.h"
#include "toolkit/text.h"

using toolkit::fgetline;
using toolkit::get_seq;
using toolkit::get_seq_qual;
using toolkit::GzipEngine;
using toolkit::InputStream;
using toolkit::needleman_wunsch;
using toolkit::SearchSubSeq;
using toolkit::SearchSubSeqUnbounded;

namespace {

// Times the toolkit's kernels one by one on generated data. Random DNA feeds the searches and the
// aligner; a FASTQ file in the temporary folder, made on first use, feeds the readers. The
// searches cover eight combinations of bound, query kind and match over prepared pairs, so the
// same texts are searched with and without the bound. The readers go over the same records through
// line functions, through the record reader and byte by byte, so that their times can be set side
// by side.
std::string random_dna(std::mt19937& rng, int length) {
  std::string s;
  for (int k = 0; k < length; ++k) s.push_back("ACGT"[rng() % 4]);
  return s;
}

// `substitutions` is an upper limit: the new base is drawn from all four letters, so about one
// draw in four changes nothing, and a position may be hit twice. s must not be empty, as its size
// is the divisor.
std::string with_errors(std::mt19937& rng, std::string s, int substitutions) {
  for (int e = 0; e < substitutions; ++e) s[rng() % s.size()] = "ACGT"[rng() % 4];
  return s;
}

// Entry k of one list belongs to entry k of the other, so both must grow together.
struct Pairs {
  std::vector<std::string> targets, queries;
};

// Primer (20) against read (250): found with one error, or absent.
Pairs primer_pairs(bool present) {
  std::mt19937 rng(present ? 1 : 2);
  Pairs p;
  for (int k = 0; k < 256; ++k) {
    std::string primer = random_dna(rng, 20);
    std::string read = random_dna(rng, 250);
    // Overwrites bases 30 to 49, so the read keeps its 250 bases.
    if (present) read.replace(30, 20, with_errors(rng, primer, 1));
    p.targets.push_back(read);
    p.queries.push_back(primer);
  }
  return p;
}

// Flank (18) against flank (18): related with errors, or unrelated.
Pairs flank_pairs(bool related) {
  std::mt19937 rng(related ? 3 : 4);
  Pairs p;
  for (int k = 0; k < 256; ++k) {
    std::string flank = random_dna(rng, 18);
    p.targets.push_back(flank);
    // substr(1) drops the flank's first base, so a related query has 17 bases and lines up one
    // base into its target, with at most one substitution on top.
    p.queries.push_back(related ? with_errors(rng, flank.substr(1), 1) : random_dna(rng, 18));
  }
  return p;
}

// The function is a template argument rather than a run-time pointer, so the compiler can call it
// directly. The parameter's type selects the four-argument overload, the one that takes no
// scratch.
template <int (*Search)(std::string_view, std::string_view, int, float)>
void run_search(benchmark::State& state, const Pairs& p) {
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Search(p.targets[k], p.queries[k], 2, 0.85f));
    k = (k + 1) % p.targets.size();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Search(benchmark::State& state, bool bound, bool primer, bool present) {
  // Static, so the texts are made once for the eight cases, before the first timed loop. The order
  // is [primer][present]: the unrelated flanks are at [0][0], the primers that are found at
  // [1][1].
  static const Pairs cases[2][2] = {{flank_pairs(false), flank_pairs(true)},
                                    {primer_pairs(false), primer_pairs(true)}};
  const Pairs& p = cases[primer][present];
  if (bound)
    run_search<SearchSubSeq>(state, p);
  else
    run_search<SearchSubSeqUnbounded>(state, p);
}
BENCHMARK_CAPTURE(BM_Search, primer_found_bound, true, true, true);
BENCHMARK_CAPTURE(BM_Search, primer_found_nobound, false, true, true);
BENCHMARK_CAPTURE(BM_Search, primer_absent_bound, true, true, false);
BENCHMARK_CAPTURE(BM_Search, primer_absent_nobound, false, true, false);
BENCHMARK_CAPTURE(BM_Search, flank_related_bound, true, false, true);
BENCHMARK_CAPTURE(BM_Search, flank_related_nobound, false, false, true);
BENCHMARK_CAPTURE(BM_Search, flank_unrelated_bound, true, false, false);
BENCHMARK_CAPTURE(BM_Search, flank_unrelated_nobound, false, false, false);

void BM_NeedlemanWunsch(benchmark::State& state) {
  std::mt19937 rng(5);
  std::string a = random_dna(rng, static_cast<int>(state.range(0)));
  std::string b = random_dna(rng, static_cast<int>(state.range(1)));
  std::string x, y;
  for (auto _ : state) {
    // x and y outlive the iteration, so their memory can be used again instead of being allocated
    // each time.
    needleman_wunsch(a, b, x, y);
    benchmark::DoNotOptimize(x.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NeedlemanWunsch)->Args({250, 20})->Args({19, 18});

// A FASTQ file of a million 150-base reads, plain and gzip, made once in the temporary folder.
const std::string& fastq_path(bool gzip) {
  static const std::string plain =
      (std::filesystem::temp_directory_path() / "toolkit_bench_1M.fastq").string();
  static const std::string gz = plain + ".gz";
  static bool made = false;
  if (!made) {
    // Files left by an earlier run are used again, so a change to the records below takes effect
    // only once the old files are deleted.
    if (!std::filesystem::exists(gz)) {
      std::mt19937 rng(6);
      std::FILE* out = std::fopen(plain.c_str(), "w");
      gzFile zout = gzopen(gz.c_str(), "wb6");
      std::string record;
      for (int k = 0; k < 1000000; ++k) {
        record = "@M00001:17:000000000-ABCDE:1:1101:" + std::to_string(k) + " 1:N:0:1\n" +
                 random_dna(rng, 150) + "\n+\n" + std::string(150, 'F') + "\n";
        std::fwrite(record.data(), 1, record.size(), out);
        gzwrite(zout, record.data(), static_cast<unsigned>(record.size()));
      }
      std::fclose(out);
      gzclose(zout);
    }
    made = true;
  }
  return gzip ? gz : plain;
}

void BM_ReadFastq(benchmark::State& state, bool gzip, GzipEngine engine) {
  const std::string& path = fastq_path(gzip);
  std::string header, seq, sep, qual;
  for (auto _ : state) {
    auto in = InputStream::open(path, engine);
    long records = 0;
    while (!in->eof()) {
      fgetline(*in, header);
      get_seq(*in, seq);
      fgetline(*in, sep);
      // The quality is read by the length of the sequence just read, so these four calls must stay
      // in the order of the record's lines.
      get_seq_qual(*in, static_cast<int>(seq.size()), qual);
      ++records;
    }
    benchmark::DoNotOptimize(records);
    // Adds to the count so far, because the setter replaces the total and the number of records is
    // known only after reading.
    state.SetItemsProcessed(state.items_processed() + records);
  }
  // The plain file's size is used for the gzip runs too, so the rates are in uncompressed bytes
  // and can be compared.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(fastq_path(false))));
}
BENCHMARK_CAPTURE(BM_ReadFastq, plain, false, GzipEngine::Isal)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadFastq, gzip_isal, true, GzipEngine::Isal)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadFastq, gzip_zlib, true, GzipEngine::Zlib)->Unit(benchmark::kMillisecond);

// The same file through the programs' record reader (damaged-record checks, ID rule).
void BM_FastqReader(benchmark::State& state, bool gzip, GzipEngine engine) {
  const std::string& path = fastq_path(gzip);
  toolkit::FastqRecord record;
  for (auto _ : state) {
    // A new reader for each iteration starts again at the first record, and opening the file is
    // part of the time.
    toolkit::FastqReader reader(InputStream::open(path, engine), toolkit::id_up_to_space);
    long records = 0;
    while (reader.next(record)) ++records;
    benchmark::DoNotOptimize(records);
    state.SetItemsProcessed(state.items_processed() + records);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(fastq_path(false))));
}
BENCHMARK_CAPTURE(BM_FastqReader, plain, false, GzipEngine::Isal)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FastqReader, gzip_isal, true, GzipEngine::Isal)->Unit(benchmark::kMillisecond);

// Reference: every byte of the plain file through getc_unlocked.
void BM_ReadPlainGetcUnlocked(benchmark::State& state) {
  const std::string& path = fastq_path(false);
  for (auto _ : state) {
    // getc_unlocked takes no lock per byte, which is allowed here because this thread alone uses
    // the stream.
    std::FILE* in = std::fopen(path.c_str(), "r");
    long bytes = 0;
    while (getc_unlocked(in) != EOF) ++bytes;
    std::fclose(in);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_ReadPlainGetcUnlocked)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

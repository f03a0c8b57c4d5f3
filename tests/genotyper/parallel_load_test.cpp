// Samples read side by side give the catalogue, the messages and the failures of reading them
// one after the other.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "genotyper/catalogue.h"
#include "no_threads.h"
#include "test_support.h"

namespace {

using namespace genotyper;

using test_support::TempDir;
using test_support::write_file;
using test_support::write_gzip;

// The text as a regular expression that matches only itself.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string_view(".[]()*+?{}|^$\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

struct Entry {
  std::string seq;
  std::string id;
  std::vector<SampleCount> depth;
  bool operator==(const Entry&) const = default;
};

struct Load {
  std::vector<Entry> entries;
  std::string err;
};

Load load(const std::vector<SampleFile>& files, int threads) {
  Load out;
  toolkit::CapturingConsole console;
  const Catalogue catalogue = load_catalogue(files, threads, console);
  out.err = console.err_text();
  for (const UniqueSeq& u : catalogue)
    out.entries.push_back({u.seq, u.id, std::vector<SampleCount>(u.depth.begin(), u.depth.end())});
  return out;
}

// Records drawn from a small pool of sequences, so that samples share many of them; every
// fifth sample has a damaged record, and two list lines share a sample name.
std::vector<SampleFile> write_samples(const TempDir& dir, int samples) {
  std::mt19937 rng(9);
  std::vector<std::string> pool;
  for (int i = 0; i < 60; ++i) {
    std::string seq(30 + rng() % 20, 'A');
    for (char& c : seq) c = "ACGT"[rng() % 4];
    pool.push_back(seq);
  }
  std::vector<SampleFile> files;
  for (int s = 0; s < samples; ++s) {
    std::string text;
    for (int r = 0, n = 1 + static_cast<int>(rng() % 80); r < n; ++r) {
      const std::string& seq = pool[rng() % (s % 2 == 0 ? pool.size() : 20)];
      text += "@s" + std::to_string(s) + "r" + std::to_string(r) + "\n" + seq + "\n+\n" +
              std::string(seq.size(), 'I') + "\n";
      if (s % 5 == 0 && r == 0) text += "@broken\nACGT\n+\nII\n";
    }
    const std::string path = dir / ("S" + std::to_string(s) + (s % 3 == 0 ? ".fq.gz" : ".fq"));
    if (s % 3 == 0)
      write_gzip(path, text);
    else
      write_file(path, text);
    files.push_back({s == 7 ? "S3" : "S" + std::to_string(s), path});
  }
  return files;
}

TEST(ParallelLoad, SameCatalogueAndMessagesForAnyThreadCount) {
  TempDir dir;
  const std::vector<SampleFile> files = write_samples(dir, 23);
  const Load serial = load(files, 1);
  ASSERT_GT(serial.entries.size(), 30u);
  ASSERT_NE(serial.err, "");
  for (int threads : {2, 3, 8, 40}) {
    const Load parallel = load(files, threads);
    EXPECT_EQ(parallel.entries, serial.entries) << threads;
    EXPECT_EQ(parallel.err, serial.err) << threads;
  }
}

TEST(ParallelLoad, WithoutThreadsToBeHadSamplesAreReadOneByOne) {
  TempDir dir;
  const std::vector<SampleFile> files = write_samples(dir, 9);
  const Load serial = load(files, 1);
  const test_support::NoThreads no_threads;
  const Load parallel = load(files, 4);
  EXPECT_EQ(parallel.entries, serial.entries);
  EXPECT_EQ(parallel.err, serial.err);
}

// The first failure in list order ends the run, after the messages of the samples before it,
// even where a later sample fails sooner.
TEST(ParallelLoad, TheFirstFailureInListOrderEndsTheRun) {
  TempDir dir;
  std::vector<SampleFile> files = write_samples(dir, 12);
  std::string late;
  for (int r = 0; r < 20000; ++r)
    late += "@d" + std::to_string(r % 19999) + "\nACGTACGT\n+\nIIIIIIII\n";
  write_file(dir / "late_duplicate.fq", late);
  write_file(dir / "not_fastq.fq", "ACGT\n");
  files.insert(files.begin() + 6, SampleFile{"D", dir / "late_duplicate.fq"});
  files.insert(files.begin() + 9, SampleFile{"N", dir / "not_fastq.fq"});
  files.push_back({"M", dir / "missing.fq"});
  const std::string before = "1 improperly formatted entries in Fastq File: " + files[0].path +
                             "\n1 improperly formatted entries in Fastq File: " + files[5].path +
                             "\n";
  const std::string message =
      "ID duplicated in Fastq File, program will exit: " + files[6].path + "\nd0\n";
  for (int threads : {1, 4}) {
    EXPECT_EXIT(load_catalogue(files, threads, toolkit::standard_console()),
                testing::ExitedWithCode(1), "^" + escaped(before + message) + "$")
        << threads;
  }
}

}  // namespace

// The streaming run against the whole-run reference: on simulated runs with damaged inputs,
// crafted pairs at every batch and chunk boundary, 1 to 13 threads, tiny batches and tiny
// write buffers, both give the same output tree, standard output (processor times masked),
// standard error lines and exit status.
#include "demultiplexer/streaming_run.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "demultiplexer/whole_run.h"
#include "sortaplex_run.h"
#include "test_support.h"

using namespace demultiplexer;

namespace {

using sortaplex_run::mask_times;
using sortaplex_run::sorted_lines;
using sortaplex_run::tree;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;
using test_support::write_gzip;

struct Captured {
  int status;
  std::string out;
  std::string err;
};

Captured capture(const std::function<int()>& body) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Captured c{};
  c.status = body();
  std::fflush(stdout);
  c.out = testing::internal::GetCapturedStdout();
  c.err = testing::internal::GetCapturedStderr();
  return c;
}

// Runs both forms into two output folders prepared alike and compares everything they give.
void expect_same_runs(Settings settings, const StreamLimits& limits,
                      const std::function<void(const std::string&)>& prepare_out = {}) {
  TempDir reference_out;
  TempDir streaming_out;
  for (const TempDir* dir : {&reference_out, &streaming_out})
    if (prepare_out) prepare_out(dir->path().string());
  settings.out_dir = reference_out.path().string();
  const Captured want = capture([&] { return run_whole(settings, toolkit::standard_console()); });
  settings.out_dir = streaming_out.path().string();
  const Captured got =
      capture([&] { return run_streaming(settings, toolkit::standard_console(), limits); });
  // Messages name files in the two folders.
  auto folder_masked = [](std::string text, const TempDir& dir) {
    const std::string path = dir.path().string();
    for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at))
      text.replace(at, path.size(), "OUT");
    return text;
  };
  EXPECT_EQ(got.status, want.status);
  EXPECT_EQ(mask_times(got.out), mask_times(want.out));
  EXPECT_EQ(sorted_lines(folder_masked(got.err, streaming_out)),
            sorted_lines(folder_masked(want.err, reference_out)));
  // The whole run makes no run-in-progress mark; the streaming run keeps its own where files
  // could not be created.
  std::filesystem::remove(streaming_out / ".sortaplex_run_in_progress");
  EXPECT_EQ(tree(streaming_out.path().string()), tree(reference_out.path().string()));
}

Settings settings_for(const std::string& dir, const std::string& r1, const std::string& r2) {
  Settings s;
  s.forward_index_file = dir + "/forward_index.txt";
  s.reverse_index_file = dir + "/reverse_index.txt";
  s.sample_file = dir + "/samples.txt";
  s.primer_file = dir + "/primers.txt";
  s.r1_file = r1;
  s.r2_file = r2;
  return s;
}

// FASTQ text split into records of four lines (the simulator writes one-line sequences).
std::vector<std::string> records_of(const std::string& text) {
  std::vector<std::string> records;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = at;
    for (int line = 0; line < 4 && end != std::string::npos; ++line) {
      end = text.find('\n', end);
      if (end != std::string::npos) ++end;
    }
    if (end == std::string::npos) end = text.size();
    records.push_back(text.substr(at, end - at));
    at = end;
  }
  return records;
}

std::string joined(const std::vector<std::string>& records) {
  std::string text;
  for (const std::string& r : records) text += r;
  return text;
}

// Damage done to a simulated run's R1 and R2 text, chosen by the case's random numbers.
using Damage = std::function<void(std::vector<std::string>& r1, std::vector<std::string>& r2,
                                  std::mt19937& rng)>;

std::size_t any(const std::vector<std::string>& records, std::mt19937& rng) {
  return std::uniform_int_distribution<std::size_t>(0, records.size() - 1)(rng);
}

const struct {
  const char* name;
  Damage damage;
} damages[] = {
    {"none", [](auto&, auto&, auto&) {}},
    {"a separator line without +",
     [](auto& r1, auto&, auto& rng) {
       std::string& r = r1[any(r1, rng)];
       r[r.find("\n+") + 1] = '-';
     }},
    {"a header without @", [](auto&, auto& r2, auto& rng) { r2[any(r2, rng)][0] = 'x'; }},
    {"IDs that differ",
     [](auto& r1, auto&, auto& rng) {
       for (int i = 0; i < 3; ++i) r1[any(r1, rng)].insert(1, "z");
     }},
    {"R2 shorter", [](auto&, auto& r2, auto&) { r2.resize(r2.size() * 2 / 3); }},
    {"R1 shorter", [](auto& r1, auto&, auto&) { r1.resize(r1.size() / 2); }},
    {"a record missing from R1",
     [](auto& r1, auto&, auto& rng) { r1.erase(r1.begin() + static_cast<long>(any(r1, rng))); }},
    {"CR LF line breaks",
     [](auto& r1, auto& r2, auto&) {
       for (auto* file : {&r1, &r2})
         for (std::string& r : *file)
           for (std::size_t at = r.find('\n'); at != std::string::npos; at = r.find('\n', at + 2))
             r.insert(at, "\r");
     }},
    {"no pair at all", [](auto& r1, auto&, auto&) { r1.clear(); }},
};

TEST(StreamingRun, SameAsTheWholeRunOnSimulatedRuns) {
  std::mt19937 rng(20261221);
  const int runs = 3;
  for (int seed = 1; seed <= runs; ++seed) {
    TempDir sim;
    const std::string pairs = std::to_string(150 + 70 * seed);
    auto made =
        test_support::run({AMPSIM_BIN, "-o", sim.path().string(), "-s", std::to_string(seed), "-n",
                           pairs, "-l", std::to_string(2 + seed), "-f", "3", "-r", "2",
                           "--no-sample-fastq", "--index-damage", "0.2"});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::vector<std::string> r1 = records_of(read_file(sim / "R1.fastq"));
    const std::vector<std::string> r2 = records_of(read_file(sim / "R2.fastq"));
    for (const auto& damage : damages) {
      std::vector<std::string> d1 = r1;
      std::vector<std::string> d2 = r2;
      damage.damage(d1, d2, rng);
      TempDir in;
      const bool gzip = rng() % 2 == 0;
      const std::string r1_path = in / (gzip ? "R1.fastq.gz" : "R1.fastq");
      if (gzip)
        write_gzip(r1_path, joined(d1), 1 + static_cast<int>(rng() % 3));
      else
        write_file(r1_path, joined(d1));
      write_file(in / "R2.fastq", joined(d2));
      Settings settings = settings_for(sim.path().string(), r1_path, in / "R2.fastq");
      settings.threads = 1 + static_cast<int>(rng() % 13);
      settings.uniform = rng() % 2 == 0;
      settings.min_similarity = 0.85f;
      StreamLimits limits;
      limits.batch_pairs = 1 + rng() % 40;
      limits.chunk_records = 1 + rng() % 30;
      limits.batches_per_worker = 1 + rng() % 3;
      limits.writer.file_buffer_bytes = 1 + rng() % 3000;
      limits.writer.total_buffer_bytes = rng() % 20000;
      limits.writer.block_bytes = 1 + rng() % 700;
      const bool earlier_output = rng() % 3 == 0;
      SCOPED_TRACE(testing::Message()
                   << "seed " << seed << ", " << damage.name << (gzip ? ", gzip R1" : "")
                   << ", threads " << settings.threads << ", -D " << settings.uniform << ", batch "
                   << limits.batch_pairs << ", chunk " << limits.chunk_records
                   << (earlier_output ? ", earlier output" : ""));
      expect_same_runs(settings, limits, [&](const std::string& out) {
        if (!earlier_output) return;
        std::filesystem::create_directory(out + "/L1");
        write_file(out + "/L1/unassigned.R1.fastq", "@earlier\nA\n+\nI\n");
        write_file(out + "/Assigned_Summary.txt", "old\n");
      });
    }
  }
}

// The crafted run (unpaired and malformed pairs among twelve good ones) cut at every batch and
// chunk size, so that each boundary falls on each kind of pair.
TEST(StreamingRun, SameAsTheWholeRunAtEveryBoundary) {
  using sortaplex_run::data;
  Settings settings = settings_for(data("run"), data("run/R1.fastq"), data("run/R2.fastq"));
  for (std::size_t batch = 1; batch <= 13; ++batch) {
    for (std::size_t chunk : {1, 2, 3, 5, 16}) {
      StreamLimits limits;
      limits.batch_pairs = batch;
      limits.chunk_records = chunk;
      limits.batches_per_worker = 1;
      limits.writer.file_buffer_bytes = chunk * 40;
      limits.writer.total_buffer_bytes = batch * 100;
      limits.writer.block_bytes = 1 + chunk * 7;
      settings.threads = static_cast<int>(1 + (batch + chunk) % 5);
      settings.uniform = batch % 2 == 0;
      SCOPED_TRACE(testing::Message()
                   << "batch " << batch << ", chunk " << chunk << ", threads " << settings.threads);
      expect_same_runs(settings, limits);
    }
  }
}

// Tables that repeat a name: pairs of two loci, or of two forward indexes, of one name go into
// the same files although their assignments differ.
TEST(StreamingRun, SameAsTheWholeRunWhenTablesRepeatNames) {
  TempDir sim;
  auto made =
      test_support::run({AMPSIM_BIN, "-o", sim.path().string(), "-s", "2", "-n", "300", "-l", "3",
                         "-f", "3", "-r", "2", "--no-sample-fastq", "--index-damage", "0.2"});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string dir = sim.path().string();
  // The third locus and the third forward index take the names of the first; the samples of
  // the third forward index go.
  std::string primers = read_file(sim / "primers.txt");
  primers.replace(primers.find("SSR03"), 5, "SSR01");
  write_file(sim / "primers.txt", primers);
  std::string forward = read_file(sim / "forward_index.txt");
  forward.replace(forward.find("F03"), 3, "F01");
  write_file(sim / "forward_index.txt", forward);
  write_file(sim / "samples.txt", "S01 F01 R01\nS02 F01 R02\nS04 F02 R02\n");
  Settings settings = settings_for(dir, dir + "/R1.fastq", dir + "/R2.fastq");
  for (int threads : {1, 4}) {
    settings.threads = threads;
    StreamLimits limits;
    limits.batch_pairs = 7;
    limits.writer.file_buffer_bytes = 900;
    limits.writer.total_buffer_bytes = 6000;
    limits.writer.block_bytes = 100;
    SCOPED_TRACE(threads);
    expect_same_runs(settings, limits);
  }
}

// A regular file where a locus directory belongs, and an output "directory" that is a file.
TEST(StreamingRun, SameAsTheWholeRunWhenFilesCannotBeCreated) {
  using sortaplex_run::data;
  Settings settings = settings_for(data("run"), data("run/R1.fastq"), data("run/R2.fastq"));
  StreamLimits limits;
  limits.batch_pairs = 2;
  for (int threads : {1, 3}) {
    settings.threads = threads;
    expect_same_runs(settings, limits,
                     [](const std::string& out) { write_file(out + "/L1", "not a directory"); });
    expect_same_runs(settings, limits, [](const std::string& out) {
      std::filesystem::create_directory(out + "/L2");
      std::filesystem::create_directory(out + "/L2/S3.R2.fastq");
    });
  }
}

}  // namespace

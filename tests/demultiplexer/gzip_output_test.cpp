// --gzip-output: the tree read back (every file inflated, member after member, by the project's
// own reader and by zlib) is the plain tree byte for byte, whatever the threads and the write
// buffers, and appending keeps it so.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "demultiplexer/streaming_run.h"
#include "sortaplex_run.h"
#include "test_support.h"
#include "toolkit/console.h"
#include "toolkit/input_stream.h"

using namespace demultiplexer;

namespace {

using sortaplex_run::tree;
using test_support::read_file;
using test_support::run;
using test_support::TempDir;

// The file's bytes inflated by the project's reader (every member).
std::string inflated(const std::string& path) {
  auto in = toolkit::InputStream::open(path);
  EXPECT_TRUE(in) << path;
  if (!in) return {};
  EXPECT_TRUE(in->is_gzip()) << path;
  std::string text;
  toolkit::InputStream::ByteSet none{};
  in->append_until(text, none);
  return text;
}

// The file inflated by zlib, member after member; the number of members into `members`.
std::string inflated_by_zlib(const std::string& path, int& members) {
  const std::string packed = read_file(path);
  std::string text;
  members = 0;
  std::size_t at = 0;
  while (at < packed.size()) {
    z_stream z{};
    inflateInit2(&z, 16 + 15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data() + at));
    z.avail_in = static_cast<uInt>(packed.size() - at);
    char buffer[1 << 16];
    int rc = Z_OK;
    while (rc == Z_OK) {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      rc = inflate(&z, Z_NO_FLUSH);
      text.append(buffer, sizeof buffer - z.avail_out);
    }
    EXPECT_EQ(rc, Z_STREAM_END) << path << " member " << members;
    at = packed.size() - z.avail_in;
    inflateEnd(&z);
    ++members;
    if (rc != Z_STREAM_END) break;
  }
  return text;
}

// The gzip tree with its FASTQ files inflated and named as in the plain tree; every member
// counted into `members`.
std::map<std::string, std::string> inflated_tree(const std::string& root, int& members) {
  std::map<std::string, std::string> entries = tree(root);
  std::map<std::string, std::string> plain;
  members = 0;
  for (auto& [name, content] : entries) {
    if (!name.ends_with(".fastq.gz")) {
      EXPECT_FALSE(name.ends_with(".fastq")) << name;
      plain[name] = content;
      continue;
    }
    const std::string path = root + "/" + name;
    int file_members = 0;
    const std::string text = inflated_by_zlib(path, file_members);
    EXPECT_EQ(inflated(path), text) << name;
    members += file_members;
    plain[name.substr(0, name.size() - 3)] = text;
  }
  return plain;
}

Settings crafted_settings() {
  using sortaplex_run::data;
  Settings s;
  s.forward_index_file = data("run/forward_index.txt");
  s.reverse_index_file = data("run/reverse_index.txt");
  s.sample_file = data("run/samples.txt");
  s.primer_file = data("run/primers.txt");
  s.r1_file = data("run/R1.fastq");
  s.r2_file = data("run/R2.fastq");
  return s;
}

// A simulated run, once for the tests of this file.
const TempDir& simulated() {
  return sortaplex_run::simulated_run(
      {"-n", "20000", "-l", "4", "-f", "3", "-r", "4", "--no-sample-fastq", "-s", "7"});
}

std::vector<std::string> simulated_arguments(const std::string& out) {
  return sortaplex_run::arguments(sortaplex_run::ampsim_inputs(simulated().path()), out);
}

// The program on a simulated run: the same tree and status at 1, 3 and 8 threads, with and
// without -D (whose files for the pairs without a locus get no records, only an empty member).
TEST(GzipOutput, ProgramTreeReadsBackAsThePlainTree) {
  for (bool uniform : {false, true}) {
    TempDir plain;
    auto args = simulated_arguments(plain.path().string());
    if (uniform) args.push_back("-D");
    const auto want = run(args);
    ASSERT_EQ(want.status, 0) << want.err;
    const auto plain_tree = tree(plain.path().string());
    for (int threads : {1, 3, 8}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, -D " << uniform);
      TempDir packed;
      auto gz_args = simulated_arguments(packed.path().string());
      if (uniform) gz_args.push_back("-D");
      gz_args.insert(gz_args.end(), {"--gzip-output", "-t", std::to_string(threads)});
      const auto got = run(gz_args);
      EXPECT_EQ(got.status, 0) << got.err;
      int members = 0;
      EXPECT_EQ(inflated_tree(packed.path().string(), members), plain_tree);
    }
  }
}

// In the pipeline with tiny write buffers, so that every file is many members and the buffers
// are handed over all at once again and again; then a second run appends to the files.
TEST(GzipOutput, ManyMembersAndAppendingReadBackAsThePlainTree) {
  std::mt19937 rng(20270103);
  for (int round = 0; round < 6; ++round) {
    Settings settings = crafted_settings();
    settings.threads = 1 + static_cast<int>(rng() % 8);
    settings.uniform = round % 2 == 1;
    StreamLimits limits;
    limits.batch_pairs = 1 + rng() % 5;
    limits.writer.file_buffer_bytes = 1 + rng() % 400;
    limits.writer.total_buffer_bytes = rng() % 3000;
    limits.writer.block_bytes = 1 + rng() % 200;
    limits.writer.flush_threads = 1 + static_cast<int>(rng() % 4);
    SCOPED_TRACE(testing::Message() << "round " << round << ", threads " << settings.threads);
    TempDir plain;
    TempDir packed;
    for (int pass = 0; pass < 2; ++pass) {
      toolkit::CapturingConsole plain_console;
      toolkit::CapturingConsole packed_console;
      settings.gzip_output = false;
      settings.out_dir = plain.path().string();
      const int want = run_streaming(settings, plain_console, limits);
      settings.gzip_output = true;
      settings.out_dir = packed.path().string();
      const int got = run_streaming(settings, packed_console, limits);
      EXPECT_EQ(got, want);
      EXPECT_EQ(packed_console.out_text().size(), plain_console.out_text().size());
    }
    int members = 0;
    EXPECT_EQ(inflated_tree(packed.path().string(), members), tree(plain.path().string()));
    EXPECT_GT(members, 2 * 12);  // more members than files: every flush made one
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <random>

#include "stream_fixture.h"
#include "toolkit/input_stream.h"
#include "toolkit/text.h"

using toolkit::fgetline;
using toolkit::GzipEngine;
using toolkit::InputStream;

namespace {

using test_support::TempDir;

// Reads with the record protocol's mix of gets and push-backs and records what came out.
std::string drain_with_pushbacks(InputStream& in) {
  std::string out;
  int n = 0;
  for (;;) {
    int c = in.get();
    if (++n % 3 == 0) {  // push back every third byte and read it again
      in.unget(c);
      c = in.get();
    }
    if (c == InputStream::end_of_input) break;
    out.push_back(static_cast<char>(c));
  }
  EXPECT_TRUE(in.eof());
  return out;
}

std::string sample_text(std::size_t size) {
  std::mt19937 rng(7);
  std::string text;
  while (text.size() < size) {
    text += "@read" + std::to_string(rng()) + " 1:N:0\n";
    for (int k = 0; k < 150; ++k) text.push_back("ACGT"[rng() % 4]);
    text += "\n+\n" + std::string(150, 'I') + "\n";
  }
  return text;
}

TEST(InputStream, PlainAndGzipAndEveryEngineReadTheSame) {
  const std::string text = sample_text(3 << 20);  // spans many buffers
  TempDir dir;
  test_support::write_file(dir / "plain", text);
  test_support::write_gzip(dir / "one.gz", text);
  test_support::write_gzip(dir / "many.gz", text, 7);  // concatenated members
  for (const char* name : {"plain", "one.gz", "many.gz"}) {
    for (GzipEngine engine : {GzipEngine::Isal, GzipEngine::Zlib}) {
      auto in = InputStream::open(dir / name, engine);
      ASSERT_TRUE(in);
      EXPECT_EQ(in->is_gzip(), std::string(name) != "plain");
      EXPECT_TRUE(drain_with_pushbacks(*in) == text) << name;
      // The same bytes held in memory read the same.
      auto held = InputStream::from_bytes(test_support::read_file(dir / name), name, engine);
      EXPECT_EQ(held->is_gzip(), std::string(name) != "plain");
      EXPECT_TRUE(drain_with_pushbacks(*held) == text) << name << " in memory";
    }
  }
}

TEST(InputStream, RecognisesGzipByContentNotName) {
  TempDir dir;
  test_support::write_gzip(dir / "reads.fastq", "@r\nA\n+\nI\n");
  test_support::write_file(dir / "reads.fastq.gz", "@r\nA\n+\nI\n");
  for (const char* name : {"reads.fastq", "reads.fastq.gz"}) {
    auto in = InputStream::open(dir / name);
    std::string line;
    fgetline(*in, line);
    EXPECT_EQ(line, "@r") << name;
  }
}

TEST(InputStream, EmptyAndOneByteFiles) {
  TempDir dir;
  test_support::write_file(dir / "empty", "");
  test_support::write_file(dir / "one", "\x1f");
  test_support::write_gzip(dir / "empty.gz", "");
  EXPECT_EQ(drain_with_pushbacks(*InputStream::open(dir / "empty")), "");
  EXPECT_EQ(drain_with_pushbacks(*InputStream::open(dir / "one")), "\x1f");
  EXPECT_EQ(drain_with_pushbacks(*InputStream::open(dir / "empty.gz")), "");
}

TEST(InputStream, MissingFileGivesNull) {
  EXPECT_EQ(InputStream::open("/nonexistent/reads.fq"), nullptr);
}

TEST(InputStream, PushBackClearsTheEndFlagLikeAStandardStream) {
  StreamFixture in("A");
  EXPECT_EQ((*in).get(), 'A');
  EXPECT_FALSE((*in).eof());
  EXPECT_EQ((*in).get(), InputStream::end_of_input);
  EXPECT_TRUE((*in).eof());
  (*in).unget(InputStream::end_of_input);  // no effect
  EXPECT_TRUE((*in).eof());
  (*in).unget('A');
  EXPECT_FALSE((*in).eof());
  EXPECT_EQ((*in).get(), 'A');
}

void read_all(const std::string& path, GzipEngine engine) {
  auto in = InputStream::open(path, engine);
  while (in->get() != InputStream::end_of_input) {
  }
  std::exit(0);
}

TEST(InputStreamDeathTest, DamagedGzipIsAnErrorNamingTheFile) {
  const std::string text = sample_text(1 << 20);
  TempDir dir;
  test_support::write_gzip(dir / "good.gz", text);
  std::string good = test_support::read_file(dir / "good.gz");
  test_support::write_file(dir / "truncated.gz", good.substr(0, good.size() / 2));
  test_support::write_file(dir / "no_trailer.gz", good.substr(0, good.size() - 4));
  std::string corrupt = good;
  corrupt[corrupt.size() / 2] ^= 0x55;
  test_support::write_file(dir / "corrupt.gz", corrupt);
  std::string bad_crc = good;
  bad_crc[bad_crc.size() - 6] ^= 0x01;
  test_support::write_file(dir / "bad_crc.gz", bad_crc);
  test_support::write_file(dir / "trailing.gz", good + "garbage");
  for (GzipEngine engine : {GzipEngine::Isal, GzipEngine::Zlib}) {
    for (const char* name :
         {"truncated.gz", "no_trailer.gz", "corrupt.gz", "bad_crc.gz", "trailing.gz"}) {
      std::string path = dir / name;
      EXPECT_EXIT(read_all(path, engine), testing::ExitedWithCode(1),
                  "Error reading .*" + std::string(name) + ": ")
          << name;
    }
  }
}

}  // namespace

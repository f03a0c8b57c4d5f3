/*
 * Checks that InputStream delivers the same bytes whichever way they are stored or inflated: plain
 * or gzip, from a file or from memory, with either engine, inline or read ahead. Generated text is
 * written to a temporary directory, read back through helpers that mix the ways of reading, and
 * compared with the source. Damaged files must end in an error that names the file. Death tests
 * watch the process exit, while the comparison of inline and read-ahead failures installs a
 * throwing fatal handler, so that the bytes delivered before the damage can be compared as well.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string_view>

#include "no_threads.h"
#include "stream_fixture.h"
#include "toolkit/fatal.h"
#include "toolkit/input_stream.h"
#include "toolkit/text.h"

using toolkit::fgetline;
using toolkit::GzipEngine;
using toolkit::GzipReadAhead;
using toolkit::InputStream;

namespace {

using test_support::TempDir;

// Reads with the record protocol's mix of gets and push-backs and records what came out.
std::string drain_with_pushbacks(InputStream& in) {
  std::string out;
  int n = 0;
  for (;;) {
    int c = in.get();
    // The end marker can be pushed back here too. That has no effect, so the next get reports the
    // end again and the loop still stops.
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

// Adds whole records until the size is reached, so the text is usually a little longer than asked.
// The fixed seed gives the same text for the same size.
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
      // The texts are compared inside EXPECT_TRUE, because EXPECT_EQ would print megabytes on a
      // failure.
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
  // This is the first of the two bytes that open a gzip file. Alone it must be taken as plain
  // data, not as damaged gzip.
  test_support::write_file(dir / "one", "\x1f");
  // A gzip file without content still has a header and a trailer, and it must read as an immediate
  // end.
  test_support::write_gzip(dir / "empty.gz", "");
  EXPECT_EQ(drain_with_pushbacks(*InputStream::open(dir / "empty")), "");
  EXPECT_EQ(drain_with_pushbacks(*InputStream::open(dir / "one")), "\x1f");
  EXPECT_EQ(drain_with_pushbacks(*InputStream::open(dir / "empty.gz")), "");
}

// The caller gets a null pointer and decides what to do, whereas damaged data ends the process.
TEST(InputStream, MissingFileGivesNull) {
  EXPECT_EQ(InputStream::open("/nonexistent/reads.fq"), nullptr);
}

TEST(InputStream, PushBackClearsTheEndFlagLikeAStandardStream) {
  StreamFixture in("A");
  EXPECT_EQ((*in).get(), 'A');
  // Taking the last byte does not set the end flag; it takes a get that finds nothing.
  EXPECT_FALSE((*in).eof());
  EXPECT_EQ((*in).get(), InputStream::end_of_input);
  EXPECT_TRUE((*in).eof());
  (*in).unget(InputStream::end_of_input);  // no effect
  EXPECT_TRUE((*in).eof());
  (*in).unget('A');
  // Pushing back a real byte makes the stream readable again, so the flag has to go.
  EXPECT_FALSE((*in).eof());
  EXPECT_EQ((*in).get(), 'A');
}

// Does not return. Exit status 0 means the end was reached without an error, which the death test
// tells apart from the expected 1.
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
  // A gzip member ends in 8 bytes, the CRC and then the length, 4 bytes each. Cutting 4 removes
  // the length and leaves the CRC.
  test_support::write_file(dir / "no_trailer.gz", good.substr(0, good.size() - 4));
  std::string corrupt = good;
  // Flips bits in the middle of the file, inside the compressed data.
  corrupt[corrupt.size() / 2] ^= 0x55;
  test_support::write_file(dir / "corrupt.gz", corrupt);
  std::string bad_crc = good;
  // The sixth byte from the end belongs to the CRC, so the data inflates well and just the check
  // at the end can notice.
  bad_crc[bad_crc.size() - 6] ^= 0x01;
  test_support::write_file(dir / "bad_crc.gz", bad_crc);
  test_support::write_file(dir / "trailing.gz", good + "garbage");
  for (GzipEngine engine : {GzipEngine::Isal, GzipEngine::Zlib}) {
    for (const char* name :
         {"truncated.gz", "no_trailer.gz", "corrupt.gz", "bad_crc.gz", "trailing.gz"}) {
      std::string path = dir / name;
      // The text after the file name is left open here, so the pattern holds for both engines.
      EXPECT_EXIT(read_all(path, engine), testing::ExitedWithCode(1),
                  "Error reading .*" + std::string(name) + ": ")
          << name;
    }
  }
}

// Read-ahead inflation: the same bytes, the same failures, and a clean stop part-way.

constexpr std::size_t stream_buffer = 1 << 18;  // the size of the stream's buffers

// Reads all of `in` with a random mix of single bytes, push-backs and line runs of random limits.
std::string drain_mixed(InputStream& in, unsigned seed) {
  // The stop set for the line runs: append_until halts in front of a newline.
  static constexpr InputStream::ByteSet newline = toolkit::make_byte_set("\n");
  std::mt19937 rng(seed);
  std::string out;
  for (;;) {
    int c = 0;
    switch (rng() % 3) {
      case 0: c = in.get(); break;
      case 1:
        c = in.get();
        in.unget(c);
        c = in.get();
        break;
      default:
        // Appends straight to the output. The limit is either none or below 100000, and may be 0.
        c = in.append_until(out, newline, rng() % 2 ? SIZE_MAX : rng() % 100000);
        // A value of 0 or more is a byte that stopped the run. It is still in the stream, so get
        // takes it and the common code below appends it.
        if (c >= 0) c = in.get();
        // At the limit there is no byte to add, and those read so far are already in the output.
        if (c == InputStream::limit_reached) continue;
    }
    if (c == InputStream::end_of_input) break;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

// Members of random sizes, those next to the buffer size among them, some compressible, some not.
std::string random_members(std::mt19937& rng, TempDir& dir, std::string& text) {
  static const std::string compressible = sample_text(3 * stream_buffer);
  std::string gzip;
  const int members = 1 + static_cast<int>(rng() % 5);
  for (int m = 0; m < members; ++m) {
    std::size_t size = 0;
    // The sizes are 0 to 2, within one byte of one or two stream buffers (262143 to 262145 for
    // one), or anything below three buffers, so that member ends fall on and beside buffer ends.
    switch (rng() % 4) {
      case 0: size = rng() % 3; break;
      case 1: size = stream_buffer - 1 + rng() % 3; break;
      case 2: size = 2 * stream_buffer - 1 + rng() % 3; break;
      default: size = rng() % (3 * stream_buffer);
    }
    // The start offset may leave fewer characters than wanted. The loop below fills the gap with
    // random bytes, which also supply the whole piece when it starts empty.
    std::string piece = rng() % 2 ? compressible.substr(rng() % stream_buffer, size) : "";
    while (piece.size() < size) piece.push_back(static_cast<char>(rng()));
    // The member file is scratch space, overwritten for each piece. Gzip members set one after
    // another form a valid gzip file whose content is the pieces joined.
    test_support::write_gzip(dir / "member", piece);
    gzip += test_support::read_file(dir / "member");
    text += piece;
  }
  // About a quarter of the files get 1 to 600 zero bytes at the end, which must read as the end
  // and not as trailing garbage.
  if (rng() % 4 == 0) gzip.append(1 + rng() % 600, '\0');  // zero padding after the last member
  return gzip;
}

TEST(InputStream, ReadAheadYieldsTheBytesOfReadingInline) {
  std::mt19937 rng(11);
  TempDir dir;
  for (int round = 0; round < 12; ++round) {
    std::string text;
    test_support::write_file(dir / "in.gz", random_members(rng, dir, text));
    for (GzipEngine engine : {GzipEngine::Isal, GzipEngine::Zlib}) {
      auto in = InputStream::open(dir / "in.gz", engine, GzipReadAhead::On);
      ASSERT_TRUE(in);
      EXPECT_TRUE(in->is_gzip());
      // The round number is the seed, so both engines meet the same mix of reads.
      EXPECT_TRUE(drain_mixed(*in, round) == text) << "round " << round;
      EXPECT_TRUE(in->eof());
      EXPECT_EQ(in->get(), InputStream::end_of_input);  // and stays at the end
    }
  }
  // Plain input is read as it is without read-ahead.
  const std::string plain = sample_text(stream_buffer + 17);
  test_support::write_file(dir / "plain", plain);
  auto in = InputStream::open(dir / "plain", GzipReadAhead::On);
  EXPECT_FALSE(in->is_gzip());
  EXPECT_TRUE(drain_mixed(*in, 1) == plain);
  // Plain input needs no inflating, so no time may be booked for it.
  EXPECT_EQ(in->inflate_seconds(), 0.0);
}

TEST(InputStream, ReadAheadWithoutAThreadInflatesInline) {
  std::mt19937 rng(5);
  TempDir dir;
  std::string text;
  test_support::write_file(dir / "in.gz", random_members(rng, dir, text));
  std::unique_ptr<InputStream> in;
  {
    // Threads are refused just while the stream is being opened. It has to fall back to inflating
    // inline at that point and keep doing so after the block ends.
    const test_support::NoThreads no_threads;
    in = InputStream::open(dir / "in.gz", GzipReadAhead::On);
  }
  ASSERT_TRUE(in);
  EXPECT_TRUE(drain_mixed(*in, 2) == text);
  EXPECT_EQ(in->inflate_seconds(), 0.0);  // no thread inflated ahead
}

// A failure that the fatal handler turns into an exception, so that the bytes before it count.
struct Failure {
  int status;
  std::string message;
};
// Used as the fatal handler. Throwing takes control out of the failing read and back to
// read_until_failure.
[[noreturn]] void throw_failure(int status, std::string_view message) {
  throw Failure{status, std::string(message)};
}

struct Outcome {
  std::string bytes;
  int status = 0;
  std::string message;
};
// Expects throw_failure to be installed as the fatal handler. The outcome lives outside the try
// block, so the bytes appended before the exception are kept, and a status of 0 means the end was
// reached without a failure.
Outcome read_until_failure(const std::string& path, GzipEngine engine, GzipReadAhead read_ahead) {
  Outcome outcome;
  auto in = InputStream::open(path, engine, read_ahead);
  try {
    // An empty set has no byte to stop at.
    static constexpr InputStream::ByteSet nothing{};
    in->append_until(outcome.bytes, nothing);  // whole buffers up to the end or the failure
  } catch (const Failure& failure) {
    outcome.status = failure.status;
    outcome.message = failure.message;
  }
  return outcome;
}

TEST(InputStream, ReadAheadFailsAfterTheSameBytesWithTheSameMessage) {
  const std::string text = sample_text(2 << 20);  // the damage lies many buffers in
  TempDir dir;
  test_support::write_gzip(dir / "good.gz", text, 3);
  const std::string good = test_support::read_file(dir / "good.gz");
  std::string corrupt = good;
  // Two thirds of the way in there are sound buffers before the damage, which both ways of reading
  // must deliver.
  corrupt[corrupt.size() * 2 / 3] ^= 0x55;
  std::string bad_crc = good;
  bad_crc[bad_crc.size() - 6] ^= 0x01;
  const std::pair<const char*, std::string> cases[] = {
      {"truncated.gz", good.substr(0, good.size() / 2)},
      {"no_trailer.gz", good.substr(0, good.size() - 4)},
      {"corrupt.gz", corrupt},
      {"bad_crc.gz", bad_crc},
      {"trailing.gz", good + "garbage"},
      {"padded_then_data.gz", good + std::string(5, '\0') + good},
  };
  // The handler is shared by the whole process, so the previous one is put back at the end of the
  // test.
  toolkit::FatalHandler previous = toolkit::set_fatal_handler(throw_failure);
  for (const auto& [name, bytes] : cases) {
    const std::string path = dir / name;
    test_support::write_file(path, bytes);
    for (GzipEngine engine : {GzipEngine::Isal, GzipEngine::Zlib}) {
      Outcome inline_read = read_until_failure(path, engine, GzipReadAhead::Off);
      Outcome ahead = read_until_failure(path, engine, GzipReadAhead::On);
      // The inline result is checked by itself first; otherwise two reads that both missed the
      // damage would agree and pass.
      EXPECT_EQ(inline_read.status, 1) << name;
      EXPECT_NE(inline_read.message.find("Error reading " + path + ": "), std::string::npos)
          << name << ": " << inline_read.message;
      EXPECT_EQ(ahead.status, inline_read.status) << name;
      EXPECT_EQ(ahead.message, inline_read.message) << name;
      // Comparing the sizes gives a short, useful message before the full comparison, which prints
      // no bytes.
      EXPECT_EQ(ahead.bytes.size(), inline_read.bytes.size()) << name;
      EXPECT_TRUE(ahead.bytes == inline_read.bytes) << name;
    }
  }
  toolkit::set_fatal_handler(previous);
}

// As with read_all, status 0 would mean that the damage went unnoticed.
void read_all_ahead(const std::string& path) {
  auto in = InputStream::open(path, GzipReadAhead::On);
  while (in->get() != InputStream::end_of_input) {
  }
  std::exit(0);
}

TEST(InputStreamDeathTest, ReadAheadDamageEndsTheProcessFromTheReader) {
  TempDir dir;
  test_support::write_gzip(dir / "good.gz", sample_text(1 << 20));
  const std::string good = test_support::read_file(dir / "good.gz");
  test_support::write_file(dir / "truncated.gz", good.substr(0, good.size() / 2));
  // The pattern is anchored at both ends, so the message must appear once and with nothing around
  // it, although inflating runs on another thread.
  EXPECT_EXIT(read_all_ahead(dir / "truncated.gz"), testing::ExitedWithCode(1),
              "^Error reading .*truncated.gz: truncated gzip data \\(unexpected end of file\\)\n$");
}

TEST(InputStream, ReadAheadStreamStopsWhenDestroyedBeforeTheEnd) {
  TempDir dir;
  const std::string text = sample_text(4 << 20);  // more than the buffers inflated ahead
  test_support::write_gzip(dir / "big.gz", text);
  // The stops are before the first byte, after one byte, 5 bytes into the second buffer (262149),
  // and at 3 of the 4 MiB.
  for (std::size_t read :
       {std::size_t{0}, std::size_t{1}, stream_buffer + 5, std::size_t{3} << 20}) {
    auto in = InputStream::open(dir / "big.gz", GzipReadAhead::On);
    std::string got;
    for (std::size_t k = 0; k < read; ++k) got.push_back(static_cast<char>(in->get()));
    EXPECT_TRUE(got == text.substr(0, read)) << read;
    // Destroying the stream has to end the inflating thread in whichever state it is; a thread
    // left waiting would hang the test here.
    in.reset();  // the inflating thread may be waiting for room or inflating
  }
}

}  // namespace

// The pair stream parses each file on a thread of its own, chunk by chunk; without threads to be
// had, the pairing parses the chunks itself. Both ways give the same pairs and messages, for any
// chunk size.
#include "demultiplexer/pair_stream.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "no_threads.h"
#include "test_support.h"

namespace {

using test_support::TempDir;

struct Streamed {
  std::vector<std::string> pairs;
  std::string out, err;
  bool all_mated = false;
  bool operator==(const Streamed&) const = default;
};

Streamed stream(const std::string& r1, const std::string& r2, std::size_t chunk) {
  Streamed got;
  toolkit::CapturingConsole console;
  {
    demultiplexer::PairStream pairs(r1, r2, console, chunk);
    ReadPair pair;
    while (pairs.next(pair))
      got.pairs.push_back(pair.read_id + "|" + std::string(pair.r1.sequence()) + "|" +
                          std::string(pair.r2.quality()));
    got.all_mated = pairs.finish();
  }
  got.out = console.out_text();
  got.err = console.err_text();
  return got;
}

// A few hundred records per file, some missing from one file, some damaged.
void random_files(std::mt19937& rng, std::string& r1, std::string& r2) {
  for (int i = 0; i < 300; ++i) {
    const std::string id = "@r" + std::to_string(i);
    std::string seq;
    for (int k = 0, n = 1 + static_cast<int>(rng() % 40); k < n; ++k)
      seq.push_back("ACGT"[rng() % 4]);
    const std::string qual(seq.size(), 'I');
    const unsigned fate = rng() % 40;
    if (fate != 0) r1 += id + " 1\n" + seq + "\n+\n" + (fate == 1 ? qual + "I" : qual) + "\n";
    if (fate != 2) r2 += id + " 2\n" + seq + "\n+\n" + qual + "\n";
  }
}

TEST(PairStream, ParsingWithoutThreadsGivesTheSamePairsAndMessages) {
  std::mt19937 rng(3);
  TempDir dir;
  for (int round = 0; round < 4; ++round) {
    std::string r1, r2;
    random_files(rng, r1, r2);
    const bool gzip = round % 2 == 1;
    if (gzip) {
      test_support::write_gzip(dir / "R1", r1);
      test_support::write_gzip(dir / "R2", r2);
    } else {
      test_support::write_file(dir / "R1", r1);
      test_support::write_file(dir / "R2", r2);
    }
    for (std::size_t chunk : {1, 7, 4096}) {
      const Streamed threaded = stream(dir / "R1", dir / "R2", chunk);
      std::optional<Streamed> inline_parsed;
      {
        const test_support::NoThreads no_threads;
        inline_parsed = stream(dir / "R1", dir / "R2", chunk);
      }
      EXPECT_GT(threaded.pairs.size(), 250u);
      EXPECT_FALSE(threaded.all_mated);
      EXPECT_TRUE(threaded == *inline_parsed) << "round " << round << ", chunk " << chunk;
    }
  }
}

}  // namespace

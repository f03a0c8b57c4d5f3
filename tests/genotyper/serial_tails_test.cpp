// The stages after the scan against their plain forms on random inputs: seqStat.txt formatted
// in blocks on threads, and the stacks' reads counted through the hits' catalogue entries.
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "genotyper/catalogue.h"
#include "genotyper/depth_table.h"
#include "genotyper/seqstat_table.h"
#include "genotyper/ssr_search.h"
#include "genotyper/stack_stats.h"
#include "genotyper/stacks.h"
#include "test_support.h"

namespace {

using namespace genotyper;

using test_support::read_file;
using test_support::TempDir;

std::string random_bases(std::mt19937& random, std::size_t length) {
  static const char bases[] = "ACGT";
  std::uniform_int_distribution<int> base(0, 3);
  std::string s(length, 'A');
  for (char& c : s) c = bases[base(random)];
  return s;
}

// Sample names with repeats (a repeated name is one sample shown in several columns).
std::vector<std::string> random_names(std::mt19937& random, std::size_t columns) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < columns; ++i) {
    if (i > 0 && random() % 5 == 0)
      names.push_back(names[random() % names.size()]);
    else
      names.push_back("S" + std::to_string(i));
  }
  return names;
}

TEST(SeqStatBlocks, EqualThePlainTableForAnyThreadCount) {
  struct Case {
    std::size_t entries;
    std::size_t columns;
    std::int64_t largest;  // the largest count
  };
  // Several rounds of blocks, a last block and round cut short, counts of every width, one
  // column, and an empty catalogue.
  const std::vector<Case> cases = {
      {40000, 7, 1000}, {5000, 1, 3}, {2049, 30, std::int64_t{1} << 62}, {0, 4, 1}};
  std::mt19937 random(11);
  for (const Case& c : cases) {
    const std::vector<std::string> names = random_names(random, c.columns);
    const std::vector<std::int32_t> keys = sample_keys(names);
    const std::int32_t distinct = keys.empty() ? 0 : keys.back() + 1;
    Catalogue catalogue;
    std::uniform_int_distribution<std::int64_t> count(1, c.largest);
    for (std::size_t i = 0; i < c.entries; ++i) {
      auto entry = std::make_unique<UniqueSeq>();
      entry->seq = random_bases(random, 20 + random() % 230);
      entry->id = "r" + std::to_string(i);
      for (std::int32_t s = 0; s < distinct; ++s)
        if (random() % 3 == 0) entry->depth.add(s, count(random));
      if (catalogue.find(entry->seq) == nullptr) catalogue.add(std::move(entry));
    }
    const std::string expected = seqstat_text_plain(catalogue, names);
    for (int threads : {1, 2, 3, 8}) {
      TempDir dir;
      EXPECT_TRUE(write_seqstat_table(catalogue, names, dir / "seqStat.txt",
                                      toolkit::quiet_console(), threads));
      EXPECT_EQ(read_file(dir / "seqStat.txt"), expected)
          << c.entries << " entries, " << threads << " threads";
    }
  }
}

TEST(StackCounts, ThroughTheHitsEntriesEqualTheLookupBySequence) {
  // Reads of a few loci (flanks around repeats of several lengths, with substitutions) and
  // unrelated reads, spread over samples with counts.
  std::mt19937 random(5);
  const std::vector<std::string> units = {"AC", "AGAT", "TTC", "GATA", "CA"};
  std::vector<std::pair<std::string, std::string>> loci;
  for (std::size_t i = 0; i < units.size(); ++i)
    loci.emplace_back(random_bases(random, 30), random_bases(random, 30));
  Catalogue catalogue;
  for (int i = 0; i < 3000; ++i) {
    std::string seq;
    if (random() % 5 == 0) {
      seq = random_bases(random, 90);
    } else {
      const std::size_t locus = random() % loci.size();
      std::string repeat;
      const std::size_t copies = 4 + random() % 8;
      for (std::size_t k = 0; k < copies; ++k) repeat += units[locus];
      seq = loci[locus].first + repeat + loci[locus].second;
      if (random() % 3 == 0) seq[random() % seq.size()] = "ACGT"[random() % 4];
    }
    for (int s = 0; s < 4; ++s)
      if (random() % 2 == 0) add_read(catalogue, "r" + std::to_string(i), seq, s);
  }
  HitList hits = search_ssrs(catalogue, 3, ScanSettings{}, toolkit::quiet_console());
  ASSERT_GT(construct_stacks(hits, 2, 0.85f, 3), 0);
  HitList plain = hits;
  for (SsrHit& hit : plain) {
    ASSERT_NE(hit.entry, nullptr);
    EXPECT_EQ(hit.entry->seq.data(), hit.seq.data());
    hit.entry = nullptr;
  }
  const std::vector<std::string> names = {"A", "B", "C", "D"};
  TempDir dir;
  write_depth_table(build_stacks(hits, catalogue), names, dir / "entries.txt",
                    toolkit::quiet_console());
  write_depth_table(build_stacks(plain, catalogue), names, dir / "plain.txt",
                    toolkit::quiet_console());
  EXPECT_EQ(read_file(dir / "entries.txt"), read_file(dir / "plain.txt"));
  EXPECT_GT(read_file(dir / "plain.txt").size(), 1000u);
}

}  // namespace

// Stack construction on small crafted hits.
#include <deque>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "genotyper/flanks.h"
#include "genotyper/stacks.h"
#include "toolkit/search.h"
#include "toolkit/sequence.h"
#include "toolkit/text.h"

namespace {

using namespace genotyper;

std::string random_bases(std::mt19937& rng, std::size_t n) {
  static const char bases[] = "ACGT";
  std::string s(n, 'A');
  for (char& c : s) c = bases[rng() % 4];
  return s;
}

std::string repeat_unit(const std::string& unit, std::size_t bases) {
  std::string s;
  while (s.size() < bases) s += unit;
  s.resize(bases);
  return s;
}

// Owns the read sequences that the hits view.
class HitBuilder {
 public:
  // A hit on the read left + repeat + right, the repeat spanning exactly `repeat`.
  SsrHit& add(const std::string& left, const std::string& repeat, const std::string& right,
              const std::string& motif) {
    const std::string& seq = seqs_.emplace_back(left + repeat + right);
    SsrHit hit;
    hit.id = ids_.emplace_back(std::string("r") + std::to_string(seqs_.size()));
    hit.seq = seq;
    hit.start = static_cast<int>(left.size()) + 1;
    hit.end = static_cast<int>(left.size() + repeat.size());
    hit.motif = motif;
    hits.push_back(hit);
    return hits.back();
  }
  // A hit with explicit positions on an explicit read.
  SsrHit& add_raw(const std::string& seq, int start, int end, const std::string& motif) {
    SsrHit hit;
    hit.seq = seqs_.emplace_back(seq);
    hit.start = start;
    hit.end = end;
    hit.motif = motif;
    hits.push_back(hit);
    return hits.back();
  }
  std::vector<std::int64_t> stack_ids() const {
    std::vector<std::int64_t> ids;
    for (const SsrHit& hit : hits) ids.push_back(hit.stack_id);
    return ids;
  }
  HitList hits;

 private:
  std::deque<std::string> seqs_;
  std::deque<std::string> ids_;
};

// The walk over the hit list exactly as the numbering is defined: each unassigned usable hit
// seeds a stack and takes every later unassigned hit of its motif whose flanks, as they are or
// reverse complemented, are found in the seed's flanks. Flanks are cut with CopyStr.
std::int64_t reference_construct(HitList& hits, int max_gap, float min_similarity) {
  auto flanks = [](const SsrHit& h) {
    int length = static_cast<int>(h.seq.size());
    return std::pair{toolkit::CopyStr(h.seq, h.start <= 20 ? 0 : h.start - 20, h.start - 2),
                     toolkit::CopyStr(h.seq, h.end + 1, std::min(h.end + 20, length))};
  };
  auto inner = [](const SsrHit& h) {
    return h.start != -1 && h.end != -1 && h.start != 1 && h.end != static_cast<int>(h.seq.size());
  };
  auto found = [&](const std::string& target, const std::string& query) {
    return toolkit::SearchSubSeq(target, query, max_gap, min_similarity) <
           static_cast<int>(target.size());
  };
  std::int64_t next = 0;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    SsrHit& seed = hits[i];
    if (seed.assigned == 1) continue;
    seed.assigned = 1;
    auto [sl, sr] = flanks(seed);
    if (!inner(seed) || sl.size() < 15 || sr.size() < 15) {
      seed.stack_id = -1;
      continue;
    }
    seed.stack_id = next;
    for (std::size_t j = i + 1; j < hits.size(); ++j) {
      SsrHit& c = hits[j];
      if (c.assigned == 1) continue;
      if (!inner(c)) {
        c.stack_id = -1;
        c.assigned = 1;
        continue;
      }
      auto [cl, cr] = flanks(c);
      if (cl.size() < 15 || cr.size() < 15) {
        c.assigned = 1;
        continue;
      }
      bool forward = found(sl, cl) && found(sr, cr);
      bool reverse = found(sl, toolkit::reverse_seq(cl)) && found(sr, toolkit::reverse_seq(cr));
      if ((forward || reverse) && c.motif == seed.motif) {
        c.assigned = 1;
        c.stack_id = next;
      }
    }
    ++next;
  }
  return next;
}

class StackConstruction : public ::testing::Test {
 protected:
  std::mt19937 rng{20240611};
  std::string left = random_bases(rng, 20);   // left flank: bases 2..19 of this
  std::string right = random_bases(rng, 25);  // right flank: bases 2..20 of this
  HitBuilder b;
};

TEST_F(StackConstruction, FlankLimitsAndRepeatAtReadEnds) {
  // Each row: left context length, right context length, usable.
  struct Case {
    std::size_t left_length;
    std::size_t right_length;
    bool usable;
  };
  const Case cases[] = {
      {15, 25, false},  // repeat starts at base 16: 14-base left flank
      {16, 25, true},   // base 17: 15 bases suffice
      {20, 15, false},  // 15 bases after the repeat: 14-base right flank
      {20, 16, true},   // 16 bases after the repeat
      {0, 25, false},   // repeat at the first base
      {20, 0, false},   // repeat at the last base
  };
  for (const Case& c : cases) {
    HitBuilder one;
    SsrHit& hit = one.add(left.substr(20 - c.left_length), repeat_unit("AC", 20),
                          right.substr(0, c.right_length), "AC");
    EXPECT_EQ(is_usable(hit), c.usable) << c.left_length << " " << c.right_length;
    EXPECT_EQ(construct_stacks(one.hits, 2, 0.85f), c.usable ? 1 : 0);
    EXPECT_EQ(one.hits[0].stack_id, c.usable ? 0 : -1);
    EXPECT_EQ(one.hits[0].assigned, 1);
  }
  // Unset positions never take part.
  HitBuilder unset;
  unset.add_raw(left + repeat_unit("AC", 20) + right, -1, 40, "AC");
  unset.add_raw(left + repeat_unit("AC", 20) + right, 21, -1, "AC");
  EXPECT_EQ(construct_stacks(unset.hits, 2, 0.85f), 0);
  EXPECT_EQ(unset.stack_ids(), (std::vector<std::int64_t>{-1, -1}));
}

TEST_F(StackConstruction, FlanksAreCutAroundTheRepeat) {
  SsrHit& hit = b.add(left, repeat_unit("AC", 20), right, "AC");
  FlankPair flanks = cut_flanks(hit);
  EXPECT_EQ(flanks.left, left.substr(1, 18));
  EXPECT_EQ(flanks.right, right.substr(1, 19));
}

TEST_F(StackConstruction, JoinsBySeedMotifAndFlanks) {
  std::string other_left = random_bases(rng, 20);
  std::string other_right = random_bases(rng, 25);
  // A shorter suffix of the seed's left flank and a prefix of its right flank join exactly.
  b.add(left, repeat_unit("AC", 20), right, "AC");                          // 0: seed
  b.add(left, repeat_unit("AG", 20), right, "AG");                          // 1: other motif
  b.add(left.substr(4), repeat_unit("AC", 24), right.substr(0, 16), "AC");  // joins 0
  b.add(other_left, repeat_unit("AC", 22), other_right, "AC");              // 2: new locus
  b.add(left, repeat_unit("AG", 26), right, "AG");                          // joins 1
  b.add(repeat_unit("AC", 10), repeat_unit("AC", 22), other_right, "AC");   // unusable
  b.add(other_left, repeat_unit("AC", 26), other_right, "AC");              // joins 2
  EXPECT_EQ(construct_stacks(b.hits, 2, 0.85f), 3);
  EXPECT_EQ(b.stack_ids(), (std::vector<std::int64_t>{0, 1, 0, 2, 1, -1, 2}));
  for (const SsrHit& hit : b.hits) EXPECT_EQ(hit.assigned, 1);
}

// A similarity threshold that is not a number lets only verbatim flanks be found.
TEST_F(StackConstruction, ThresholdThatIsNotANumberStillFindsVerbatimFlanks) {
  b.add(left, repeat_unit("AC", 20), right, "AC");
  b.add(left.substr(4), repeat_unit("AC", 24), right.substr(0, 16), "AC");  // found verbatim
  std::string damaged = left;
  damaged[10] = damaged[10] == 'A' ? 'C' : 'A';
  b.add(damaged, repeat_unit("AC", 22), right, "AC");  // one substitution: not found
  EXPECT_EQ(construct_stacks(b.hits, 2, std::numeric_limits<float>::quiet_NaN()), 2);
  EXPECT_EQ(b.stack_ids(), (std::vector<std::int64_t>{0, 0, 1}));
}

TEST_F(StackConstruction, ReverseComplementedFlanksJoinSideBySide) {
  b.add(left, repeat_unit("AC", 20), right, "AC");
  // Left flank = reverse complement of the seed's left flank, likewise on the right.
  std::string rc_left = std::string("T") + toolkit::reverse_seq(left.substr(1, 18)) + "T";
  std::string rc_right = std::string("A") + toolkit::reverse_seq(right.substr(1, 19)) + "AAAAA";
  b.add(rc_left, repeat_unit("GT", 20), rc_right, "AC");
  // Swapping the sides (a read of the other strand) is not the reverse test.
  b.add(std::string("T") + toolkit::reverse_seq(right.substr(1, 19)), repeat_unit("GT", 20),
        std::string("A") + toolkit::reverse_seq(left.substr(1, 18)) + "AAAAAA", "AC");
  EXPECT_EQ(construct_stacks(b.hits, 2, 0.85f), 2);
  EXPECT_EQ(b.stack_ids(), (std::vector<std::int64_t>{0, 0, 1}));
}

TEST_F(StackConstruction, ApproximateFlanksJoinTheSeedOnlyNotItsMembers) {
  auto mutate = [](std::string s, std::initializer_list<std::size_t> at) {
    for (std::size_t i : at) s[i] = s[i] == 'A' ? 'C' : 'A';
    return s;
  };
  // Two substitutions in the 18-base left flank: 16/18 identity, found.
  std::string near = mutate(left, {3, 11});
  // Two more: 14/18 from the seed's flank, but 16/18 from the member's.
  std::string far = mutate(near, {7, 15});
  b.add(left, repeat_unit("AC", 20), right, "AC");
  b.add(near, repeat_unit("AC", 22), right, "AC");
  b.add(far, repeat_unit("AC", 24), right, "AC");
  b.add(far, repeat_unit("AC", 20), right, "AC");
  b.add(near, repeat_unit("AC", 26), right, "AC");
  EXPECT_EQ(construct_stacks(b.hits, 2, 0.85f), 2);
  EXPECT_EQ(b.stack_ids(), (std::vector<std::int64_t>{0, 0, 1, 1, 0}));
}

TEST_F(StackConstruction, TwoRepeatsOfOneRead) {
  std::string middle = random_bases(rng, 40);
  std::string tail = random_bases(rng, 25);
  for (std::size_t ac : {20, 24}) {
    std::string read = left + repeat_unit("AC", ac) + middle + repeat_unit("AGAT", 24) + tail;
    int first_end = static_cast<int>(left.size() + ac);
    int second_start = first_end + static_cast<int>(middle.size()) + 1;
    b.add_raw(read, static_cast<int>(left.size()) + 1, first_end, "AC");
    b.add_raw(read, second_start, second_start + 23, "AGAT");
  }
  EXPECT_EQ(construct_stacks(b.hits, 2, 0.85f), 2);
  EXPECT_EQ(b.stack_ids(), (std::vector<std::int64_t>{0, 1, 0, 1}));
}

TEST_F(StackConstruction, HitsSettledBeforeAreLeftAlone) {
  b.add(left, repeat_unit("AC", 20), right, "AC").assigned = 1;
  b.add(left, repeat_unit("AC", 22), right, "AC");
  EXPECT_EQ(construct_stacks(b.hits, 2, 0.85f), 1);
  EXPECT_EQ(b.stack_ids(), (std::vector<std::int64_t>{-1, 0}));
}

// Random hit lists of a few loci with sequencing errors in the flanks, loci sharing flanks
// under other motifs, reverse-complemented reads and unusable hits: the construction numbers
// every hit exactly as the plain walk does.
TEST(StackConstructionReference, MatchesThePlainWalkOnRandomHitLists) {
  const std::string motifs[] = {"AC", "AG", "AGAT"};
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    struct Locus {
      std::string left, right, motif;
    };
    std::vector<Locus> loci;
    for (int k = 0; k < 5; ++k)
      loci.push_back({random_bases(rng, 22), random_bases(rng, 25), motifs[rng() % 3]});
    loci.push_back({loci[0].left, loci[0].right, loci[0].motif == "AC" ? "AG" : "AC"});
    auto mutate = [&](std::string s) {
      int errors = static_cast<int>(rng() % 8) - 3;  // mostly none, up to 4
      for (int e = 0; e < errors; ++e) {
        std::size_t at = rng() % s.size();
        switch (rng() % 3) {
          case 0: s[at] = "ACGTN"[rng() % 5]; break;
          case 1: s.erase(at, 1); break;
          default: s.insert(at, 1, "ACGT"[rng() % 4]);
        }
      }
      return s;
    };
    HitBuilder b;
    for (int i = 0; i < 250; ++i) {
      const Locus& locus = loci[rng() % loci.size()];
      std::string l = mutate(locus.left);
      std::string r = mutate(locus.right);
      std::string unit = locus.motif;
      if (rng() % 6 == 0) {  // other strand, flanks reverse complemented in place
        l = toolkit::reverse_seq(l);
        r = toolkit::reverse_seq(r);
      }
      if (rng() % 15 == 0) l = l.substr(rng() % l.size());  // may leave too short a flank
      b.add(l, repeat_unit(unit, 12 + 2 * (rng() % 6)), r, locus.motif);
    }
    HitList expected = b.hits;
    std::int64_t expected_count = reference_construct(expected, 2, 0.85f);
    for (int threads : {1, 3}) {
      HitList hits = b.hits;
      // Every batch and every flank on the threads.
      EXPECT_EQ(construct_stacks(hits, 2, 0.85f, threads, StackThreading{1, 0, 1}), expected_count)
          << seed;
      for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(hits[i].stack_id, expected[i].stack_id)
            << "seed " << seed << " hit " << i << " threads " << threads;
        ASSERT_EQ(hits[i].assigned, 1);
      }
    }
  }
}

// Many stray hits of one motif (hundreds of seeds, across index words and batches) between
// hits of a few loci, under settings at the edges of the flank bounds: the same numbers as the
// plain walk.
TEST(StackConstructionReference, MatchesThePlainWalkWithManyStrayHits) {
  struct Settings {
    int max_gap;
    float min_similarity;
  };
  for (const Settings settings : {Settings{2, 0.85f}, Settings{0, 0.7f}, Settings{6, 0.95f}}) {
    std::mt19937 rng(static_cast<unsigned>(settings.max_gap + 40));
    std::vector<std::pair<std::string, std::string>> loci;
    for (int k = 0; k < 4; ++k) loci.emplace_back(random_bases(rng, 21), random_bases(rng, 22));
    HitBuilder b;
    for (int i = 0; i < 500; ++i) {
      std::string l, r;
      if (rng() % 3 == 0) {
        l = loci[rng() % loci.size()].first;
        r = loci[rng() % loci.size()].second;
        if (rng() % 2 == 0) l[rng() % l.size()] = "ACGT"[rng() % 4];
        if (rng() % 4 == 0) r.erase(rng() % r.size(), 1);
      } else {  // a stray: flanks of its own, now and then close to an earlier stray's
        l = random_bases(rng, 21);
        r = random_bases(rng, 22);
        if (i > 0 && rng() % 5 == 0) {
          const SsrHit& earlier = b.hits[rng() % b.hits.size()];
          FlankPair flanks = cut_flanks(earlier);
          l = "AA" + std::string(flanks.left) + "A";
          l[3 + rng() % 10] = 'T';
        }
      }
      b.add(l, repeat_unit("AC", 14), r, "AC");
    }
    HitList expected = b.hits;
    const std::int64_t expected_count =
        reference_construct(expected, settings.max_gap, settings.min_similarity);
    for (int threads : {1, 4}) {
      HitList hits = b.hits;
      EXPECT_EQ(construct_stacks(hits, settings.max_gap, settings.min_similarity, threads,
                                 StackThreading{1, 0, 1}),
                expected_count);
      for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(hits[i].stack_id, expected[i].stack_id) << "hit " << i << " threads " << threads;
    }
    EXPECT_GT(expected_count, 250);
  }
}

}  // namespace

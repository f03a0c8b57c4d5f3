// --primer-errors: the primer distance kernel against its plain table, the nearest-locus rule
// on crafted pairs (ties, orientations, repeated loci, IUPAC codes, lower-case reads), and the
// assigner against the plain rule on random pairs.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "assign_test_pairs.h"
#include "demultiplexer/locus_assignment.h"
#include "demultiplexer/primer_distance.h"

using namespace assign_test;

namespace {

TEST(PrimerDistance, KnownCases) {
  const struct {
    const char* primer;
    const char* read;
    int limit;
    int distance;
    int start;
  } cases[] = {
      {"ACGTACGT", "ACGTACGTTT", 3, 0, 0},
      {"ACGTACGT", "GGACGTACGTTT", 3, 0, 2},
      {"ACGTACGT", "GGGACGTACGTT", 3, 1, 2},  // starts at 3 exactly; from 2 with one extra base
      {"ACGTACGT", "GGGGACGTACGT", 3, 2, 2},  // the limit holds the start back
      {"ACGTACGT", "ACGAACGTTT", 3, 1, 0},    // substitution
      {"ACGTACGT", "ACGACGTTTT", 3, 1, 0},    // lost base
      {"ACGTACGT", "ACGTTACGTT", 3, 1, 0},    // extra base
      {"ACGTACGT", "CCGTACGTTT", 3, 1, 0},    // first base wrong: the start stays in front of it
      {"ACRTAYGN", "ACGTACGAGG", 3, 0, 0},    // R = A/G, Y = C/T, N any base
      {"ACRTAYGN", "ACCTAAGAGG", 3, 2, 0},
      {"ACGTACGT", "acgtacgtgg", 3, 0, 0},  // a read in lower case as in upper case
      {"ACGTACGT", "ACGTNCGTGG", 3, 1, 0},  // a read's N matches no single base
      {"ACGT", "", 3, 5, -1},               // no read: no start
      {"ACGT", "ACGT", 0, 5, -1},           // no room for a start
  };
  for (const auto& c : cases) {
    const PrimerPattern::Match fast = PrimerPattern(c.primer).nearest_start(c.read, c.limit, 2);
    const PrimerPattern::Match plain = plain_nearest_start(c.primer, c.read, c.limit);
    EXPECT_EQ(plain.distance, c.distance) << c.primer << " in " << c.read;
    EXPECT_EQ(plain.start, c.start) << c.primer << " in " << c.read;
    if (c.distance <= 2) {
      EXPECT_EQ(fast.distance, c.distance) << c.primer << " in " << c.read;
      EXPECT_EQ(fast.start, c.start) << c.primer << " in " << c.read;
    } else {
      EXPECT_GT(fast.distance, 2) << c.primer << " in " << c.read;
    }
  }
}

// Primers up to 70 bases (the kernel's word and the fallback beyond), reads holding an altered
// copy anywhere or none: equal to the table wherever the distance is within the errors.
TEST(PrimerDistance, BitParallelKernelEqualsTheTableOnRandomInputs) {
  std::mt19937 rng(20270103);
  const std::string bases = "ACGTNRYacgt";
  auto random_seq = [&](std::size_t n, std::size_t alphabet) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += bases[rng() % alphabet];
    return s;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::size_t n = 1 + rng() % (round % 10 == 0 ? 70 : 24);
    std::string primer = random_seq(n, 4);
    if (rng() % 4 == 0) primer[rng() % n] = "NRYSWKMBDHV"[rng() % 11];
    std::string read =
        random_seq(rng() % 30, rng() % 3 == 0 ? 11 : 4) + primer + random_seq(rng() % 40, 4);
    for (int e = static_cast<int>(rng() % 4); e > 0; --e) {
      const std::size_t at = rng() % read.size();
      switch (rng() % 3) {
        case 0: read[at] = bases[rng() % 4]; break;
        case 1: read.erase(at, 1); break;
        default: read.insert(at, 1, bases[rng() % 4]); break;
      }
      if (read.empty()) break;
    }
    const int limit = static_cast<int>(rng() % 40);
    const int errors = static_cast<int>(rng() % 3);
    const PrimerPattern::Match fast = PrimerPattern(primer).nearest_start(read, limit, errors);
    const PrimerPattern::Match plain = plain_nearest_start(primer, read, limit);
    if (plain.distance <= errors) {
      ASSERT_EQ(fast.distance, plain.distance) << primer << " in " << read << " below " << limit;
      ASSERT_EQ(fast.start, plain.start) << primer << " in " << read << " below " << limit;
    } else {
      ASSERT_GT(fast.distance, errors) << primer << " in " << read << " below " << limit;
    }
  }
}

const std::string fwd_a = "GACTTCAGGCTAGCATCGAT";
const std::string rev_a = "CTGAACGTTGCAAGTCCATG";
const std::string fwd_b = "AGCGTTACCTGGAGTTCACA";
const std::string rev_b = "GTTGCACGATTAGCCAATGC";

// A read of `length` bases holding `primer` at `at`, filler elsewhere.
std::string read_with(const std::string& primer, std::size_t at, std::size_t length,
                      std::uint32_t seed) {
  std::string s = filler(at, seed) + primer;
  return s + filler(length - s.size(), seed + 7);
}

std::string substituted(std::string s, std::initializer_list<std::size_t> at) {
  for (const std::size_t i : at) s[i] = s[i] == 'A' ? 'C' : 'A';
  return s;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c - 'A' + 'a');
  return s;
}

struct NearestCase {
  const char* name;
  LocusList loci;
  std::string r1;
  std::string r2;
  int errors;
  int locus;  // position in `loci`, -1 for none
  Orientation orientation;
  int r1_cut;
  int r2_cut;
};

std::vector<NearestCase> nearest_cases() {
  const Locus a{"LA", fwd_a, rev_a};
  const Locus b{"LB", fwd_b, rev_b};
  // LC's forward primer is two substitutions from LA's, LD's one.
  const Locus c{"LC", substituted(fwd_a, {4, 12}), rev_a};
  const Locus d{"LD", substituted(fwd_a, {4}), rev_a};
  const std::string r2_a = read_with(rev_a, 6, 150, 3);
  const std::string r1_a = read_with(fwd_a, 10, 150, 2);
  std::string fwd_a_ins = fwd_a;
  fwd_a_ins.insert(7, "T");
  std::string fwd_a_iupac = fwd_a;
  fwd_a_iupac[3] = 'Y';  // T in the reads
  fwd_a_iupac[10] = 'N';
  return {
      {"exact FR", {b, a}, r1_a, r2_a, 2, 1, Orientation::FR, 10, 6},
      {"exact RF",
       {b, a},
       read_with(rev_a, 4, 150, 2),
       read_with(fwd_a, 8, 150, 3),
       1,
       1,
       Orientation::RF,
       4,
       8},
      {"two substitutions within 2",
       {a},
       read_with(substituted(fwd_a, {5, 11}), 10, 150, 2),
       r2_a,
       2,
       0,
       Orientation::FR,
       10,
       6},
      {"two substitutions not within 1",
       {a},
       read_with(substituted(fwd_a, {5, 11}), 10, 150, 2),
       r2_a,
       1,
       -1,
       Orientation::None,
       0,
       0},
      {"errors add over both reads",
       {a},
       read_with(substituted(fwd_a, {2}), 10, 150, 2),
       read_with(substituted(rev_a, {15, 17}), 6, 150, 3),
       2,
       0,
       Orientation::FR,
       10,
       6},
      {"an extra base", {a}, read_with(fwd_a_ins, 10, 150, 2), r2_a, 1, 0, Orientation::FR, 10, 6},
      // (a primer at 50 still starts at 49 with one extra base)
      {"the start must be in the first third",
       {a},
       read_with(fwd_a, 55, 150, 2),
       r2_a,
       2,
       -1,
       Orientation::None,
       0,
       0},
      {"the nearest locus wins over the first in the table",
       {c, a},
       r1_a,
       r2_a,
       2,
       1,
       Orientation::FR,
       10,
       6},
      {"a read between two loci is a tie",
       {c, a},
       read_with(substituted(fwd_a, {4}), 10, 150, 2),
       r2_a,
       2,
       -1,
       Orientation::None,
       0,
       0},
      {"a tie leaves the pair out even within fewer errors",
       {d, a},
       read_with(substituted(fwd_a, {4}), 10, 150, 2),
       r2_a,
       1,
       0,
       Orientation::FR,
       10,
       6},
      {"a repeated locus leaves its pairs to the first",
       {a, Locus{"LA2", fwd_a, rev_a}},
       r1_a,
       r2_a,
       2,
       0,
       Orientation::FR,
       10,
       6},
      {"IUPAC codes in a primer",
       {Locus{"LI", fwd_a_iupac, rev_a}},
       r1_a,
       r2_a,
       0 + 1,
       0,
       Orientation::FR,
       10,
       6},
      {"reads in lower case", {b, a}, lower(r1_a), lower(r2_a), 1, 1, Orientation::FR, 10, 6},
  };
}

TEST(NearestLocus, CraftedPairs) {
  for (const NearestCase& c : nearest_cases()) {
    SCOPED_TRACE(c.name);
    ReadPair fast = make_pair("@p", c.r1, c.r2);
    ReadPair plain = make_pair("@p", c.r1, c.r2);
    const LocusAssigner assigner(c.loci, c.errors);
    QueryScratch scratch;
    assigner.assign(std::span<ReadPair>(&fast, 1), scratch);
    assign_nearest_locus_plain(plain, c.loci, c.errors);
    for (const ReadPair* pair : {&fast, &plain}) {
      EXPECT_EQ(pair->locus, c.locus < 0 ? nullptr : &c.loci[static_cast<std::size_t>(c.locus)]);
      EXPECT_EQ(pair->orientation, c.orientation);
      if (c.locus < 0) continue;
      EXPECT_EQ(pair->r1.prefix_text(), c.r1.substr(0, static_cast<std::size_t>(c.r1_cut)));
      EXPECT_EQ(pair->r2.prefix_text(), c.r2.substr(0, static_cast<std::size_t>(c.r2_cut)));
    }
    // The reads keep their bytes as read.
    EXPECT_EQ(fast.r1.seq, c.r1);
    EXPECT_EQ(fast.r2.seq, c.r2);
  }
}

// Loci whose primers differ in a few bases, reads holding one of them with errors, filler or a
// mix: the assigner's bounds and bit-parallel distances give the plain rule's locus,
// orientation and cuts.
TEST(NearestLocus, AssignerEqualsThePlainRuleOnRandomPairs) {
  std::mt19937 rng(20270104);
  auto random_seq = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "ACGT"[rng() % 4];
    return s;
  };
  auto mutate = [&](std::string s, int edits) {
    for (int e = 0; e < edits && !s.empty(); ++e) {
      const std::size_t at = rng() % s.size();
      switch (rng() % 4) {
        case 0: s.erase(at, 1); break;
        case 1: s.insert(at, 1, "ACGT"[rng() % 4]); break;
        default: s[at] = "ACGT"[rng() % 4]; break;
      }
    }
    return s;
  };
  for (int round = 0; round < 200; ++round) {
    LocusList loci;
    const std::size_t count = 1 + rng() % 9;
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0 && rng() % 3 == 0) {
        const Locus& other = loci[rng() % i];
        loci.push_back({"L" + std::to_string(i), mutate(other.forward_primer, 1 + rng() % 3),
                        rng() % 2 ? other.reverse_primer : random_seq(18 + rng() % 8)});
      } else {
        loci.push_back(
            {"L" + std::to_string(i), random_seq(16 + rng() % 10), random_seq(16 + rng() % 10)});
      }
    }
    const int errors = 1 + static_cast<int>(rng() % 2);
    const LocusAssigner assigner(loci, errors);
    QueryScratch scratch;
    for (int p = 0; p < 20; ++p) {
      const Locus& l = loci[rng() % loci.size()];
      const bool rf = rng() % 2 == 1;
      const std::size_t length = 60 + rng() % 120;
      auto read = [&](const std::string& primer) {
        std::string s = random_seq(rng() % (length / 3 + 4)) + mutate(primer, rng() % 4);
        return rng() % 8 == 0 ? random_seq(length)
                              : s + random_seq(length > s.size() ? length - s.size() : 0);
      };
      const std::string r1 = read(rf ? l.reverse_primer : l.forward_primer);
      const std::string r2 = read(rf ? l.forward_primer : l.reverse_primer);
      ReadPair fast = make_pair("@p", r1, r2);
      ReadPair plain = make_pair("@p", r1, r2);
      assigner.assign(std::span<ReadPair>(&fast, 1), scratch);
      assign_nearest_locus_plain(plain, loci, errors);
      ASSERT_EQ(fast.locus, plain.locus) << r1 << " " << r2;
      ASSERT_EQ(fast.orientation, plain.orientation) << r1 << " " << r2;
      ASSERT_EQ(fast.r1.prefix_text(), plain.r1.prefix_text()) << r1 << " " << r2;
      ASSERT_EQ(fast.r2.prefix_text(), plain.r2.prefix_text()) << r1 << " " << r2;
    }
  }
}

// With no errors allowed by the nearest rule the first-found rule stands: the first locus in
// table order whose primers the alignment finds wins, a near one included.
TEST(NearestLocus, FirstFoundRuleUnchangedWithoutPrimerErrors) {
  const LocusList loci{{"LC", substituted(fwd_a, {4, 12}), rev_a}, {"LA", fwd_a, rev_a}};
  ReadPair pair = make_pair("@p", read_with(fwd_a, 10, 150, 2), read_with(rev_a, 6, 150, 3));
  assign_loci(std::span<ReadPair>(&pair, 1), loci);
  EXPECT_EQ(pair.locus, &loci[0]);
}

// The first-found rule with IUPAC codes in a primer (R at 2, Y at 9, N at 15 of LA's forward
// primer): the bases they stand for match, others count as substitutions, and a read in lower
// case is read as upper case.
TEST(FirstFoundLocus, IupacPrimersAndLowerCaseReads) {
  std::string coded = fwd_a;
  coded[2] = 'R';   // C in fwd_a: A or G
  coded[9] = 'Y';   // C: C or T
  coded[15] = 'N';  // T: any
  const LocusList loci{{"LB", fwd_b, rev_b}, {"LI", coded, rev_a}};
  auto resolved = [&](char at2, char at9, char at15) {
    std::string s = fwd_a;
    s[2] = at2;
    s[9] = at9;
    s[15] = at15;
    return s;
  };
  const struct {
    const char* name;
    std::string primer_read;  // what R1 holds at 10
    bool lower;
    bool found;
  } cases[] = {
      {"the bases the codes stand for", resolved('A', 'T', 'G'), false, true},
      {"other bases the codes stand for", resolved('G', 'C', 'A'), false, true},
      {"and a substitution elsewhere", substituted(resolved('G', 'C', 'A'), {5}), false, true},
      {"bases outside the codes count as substitutions", resolved('C', 'A', 'A'), false, true},
      {"four substitutions are too many at 0.85", substituted(resolved('C', 'A', 'A'), {5, 12}),
       false, false},
      {"a read in lower case", resolved('A', 'T', 'G'), true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string r1 = read_with(c.primer_read, 10, 150, 2);
    std::string r2 = read_with(rev_a, 6, 150, 3);
    if (c.lower) {
      r1 = lower(r1);
      r2 = lower(r2);
    }
    ReadPair pair = make_pair("@p", r1, r2);
    assign_loci(std::span<ReadPair>(&pair, 1), loci);
    EXPECT_EQ(pair.locus, c.found ? &loci[1] : nullptr);
    if (c.found) {
      EXPECT_EQ(pair.r1.prefix_text(), r1.substr(0, 10));
      EXPECT_EQ(pair.r2.prefix_text(), r2.substr(0, 6));
    }
    EXPECT_EQ(pair.r1.seq, r1);  // the bytes as read
  }
}

}  // namespace

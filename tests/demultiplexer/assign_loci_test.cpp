/*
 * Checks how assign_loci finds the locus and orientation of a read pair, cuts both reads at their
 * primers and keeps what was cut off, and how clean_reads_3_end shortens a read at a tail. Table
 * cases built from filler and fixed primers pin the edges of these rules. A second walk,
 * plain_walk, works directly over SearchSubSeq and must agree with assign_loci on the pairs of a
 * SmallRun. The functions under test change pairs in place, so expected values come from the
 * original strings or are worked out beforehand.
 */
#include "demultiplexer/locus_assignment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assign_test_pairs.h"
#include "toolkit/search.h"

using namespace demultiplexer;
using toolkit::SearchSubSeq;

using namespace assign_test;

namespace {

const std::string fwd_a = "GACTTCAGGCTAGCATCGAT";
const std::string rev_a = "CTGAACGTTGCAAGTCCATG";
const std::string rev_b = "TTCCGGAAGTACGTCAGTCA";
const std::string fwd_c = "AGCGTTACCTGGAGTTCACA";
const std::string rev_c = "GTTGCACGATTAGCCAATGC";

// A read of `length` bases holding `primer` at `at`, filler elsewhere.
std::string read_with(const std::string& primer, std::size_t at, std::size_t length,
                      std::uint32_t seed) {
  // The primer must fit: at + primer.size() may not exceed length, or the unsigned subtraction
  // below wraps around.
  std::string s = filler(at, seed) + primer;
  return s + filler(length - s.size(), seed + 7);
}

// A read holding two primers at the given positions.
std::string read_with2(const std::string& p1, std::size_t at1, const std::string& p2,
                       std::size_t at2, std::size_t length, std::uint32_t seed) {
  std::string s = read_with(p1, at1, length, seed);
  // Replaces as many bases as it puts in, so the read keeps its length; the primers must not
  // overlap, or the second would destroy part of the first.
  s.replace(at2, p2.size(), p2);
  return s;
}

// One read pair and the outcome expected for it. A cut is the position where the primer starts, so
// the primer itself stays in the read; the cuts are not looked at when locus is -1.
struct LocusCase {
  const char* name;
  LocusList loci;
  std::string r1;
  std::string r2;
  int locus;  // position in `loci`, -1 for none
  Orientation orientation;
  int r1_cut;  // where R1 and R2 are cut, when a locus is assigned
  int r2_cut;
};

// The positions sit on both sides of a limit: a primer has to start before the integer third of
// its own read. For 150 bases that is 50, so 49 passes and 50 fails; for 100 bases it is 33, so 32
// passes and 33 fails. A read of 2 bases has a third of 0, and not even position 0 lies before
// that.
std::vector<LocusCase> locus_cases() {
  const Locus a{"LA", fwd_a, rev_a};
  const Locus b{"LB", fwd_a, rev_b};  // shares its forward primer with LA
  const Locus c{"LC", fwd_c, rev_c};
  const std::string r2_rev_a = read_with(rev_a, 5, 150, 3);
  std::string fwd_a_1mm = fwd_a;
  // Swaps one base for a different one, which leaves 19 of 20 matching, or 0.95, above the 0.85
  // that plain_walk asks for.
  fwd_a_1mm[9] = fwd_a_1mm[9] == 'A' ? 'C' : 'A';
  // Two cases with LA and LC check that a failed locus leaves no cut behind. With fwd_c at 10 and
  // fwd_a at 40, a cut at LA's match would lose the primer of LC. With fwd_a at 30 and fwd_c at
  // 60, LC has to fail, as 60 is past 50; in a read already cut at 30 its primer would start at 30
  // of 120 bases, before the third of 40, and pass.
  return {
      {"primer at 49 of 150 starts in the first third",
       {a},
       read_with(fwd_a, 49, 150, 2),
       r2_rev_a,
       0,
       Orientation::FR,
       49,
       5},
      {"primer at 50 of 150 does not",
       {a},
       read_with(fwd_a, 50, 150, 2),
       r2_rev_a,
       -1,
       Orientation::None,
       0,
       0},
      {"reverse primer in R2 at 49 of 150",
       {a},
       read_with(fwd_a, 3, 150, 2),
       read_with(rev_a, 49, 150, 3),
       0,
       Orientation::FR,
       3,
       49},
      {"reverse primer in R2 at 50 of 150",
       {a},
       read_with(fwd_a, 3, 150, 2),
       read_with(rev_a, 50, 150, 3),
       -1,
       Orientation::None,
       0,
       0},
      {"third of a shorter R2 is its own",
       {a},
       read_with(fwd_a, 3, 150, 2),
       read_with(rev_a, 32, 100, 3),
       0,
       Orientation::FR,
       3,
       32},
      {"third of a shorter R2, past it",
       {a},
       read_with(fwd_a, 3, 150, 2),
       read_with(rev_a, 33, 100, 3),
       -1,
       Orientation::None,
       0,
       0},
      {"reverse primer in R1, forward in R2",
       {a},
       read_with(rev_a, 12, 150, 4),
       read_with(fwd_a, 20, 150, 5),
       0,
       Orientation::RF,
       12,
       20},
      {"the same reads exchanged",
       {a},
       read_with(fwd_a, 20, 150, 5),
       read_with(rev_a, 12, 150, 4),
       0,
       Orientation::FR,
       20,
       12},
      {"one mismatch in the primer is still found",
       {a},
       read_with(fwd_a_1mm, 30, 150, 2),
       r2_rev_a,
       0,
       Orientation::FR,
       30,
       5},
      {"shared forward primer: the first locus wins",
       {a, b},
       read_with(fwd_a, 30, 150, 2),
       r2_rev_a,
       0,
       Orientation::FR,
       30,
       5},
      {"shared forward primer: a later locus gets the whole prefix",
       {a, b},
       read_with(fwd_a, 30, 150, 2),
       read_with(rev_b, 8, 150, 6),
       1,
       Orientation::FR,
       30,
       8},
      {"primers of a later locus before the place where an earlier one matched",
       {a, c},
       read_with2(fwd_c, 10, fwd_a, 40, 150, 8),
       read_with(rev_c, 6, 150, 9),
       1,
       Orientation::FR,
       10,
       6},
      {"a later locus is judged on the whole read, not on a cut one",
       {a, c},
       read_with2(fwd_a, 30, fwd_c, 60, 150, 8),
       read_with(rev_c, 6, 150, 9),
       -1,
       Orientation::None,
       0,
       0},
      {"no primer anywhere",
       {a, b, c},
       filler(150, 11),
       filler(150, 12),
       -1,
       Orientation::None,
       0,
       0},
      {"empty primer table",
       {},
       read_with(fwd_a, 3, 150, 2),
       r2_rev_a,
       -1,
       Orientation::None,
       0,
       0},
      {"reads shorter than 3 bases never match",
       {Locus{"LS", "GA", "TC"}},
       "GA",
       "TC",
       -1,
       Orientation::None,
       0,
       0},
  };
}

TEST(AssignLoci, LocusWalkAndPrimerCuts) {
  for (const LocusCase& c : locus_cases()) {
    SCOPED_TRACE(c.name);
    std::vector<ReadPair> pairs{make_pair("@p", c.r1, c.r2)};
    assign_loci(pairs, c.loci);
    const ReadPair& pair = pairs[0];
    EXPECT_EQ(pair.orientation, c.orientation);
    if (c.locus < 0) {
      // Nothing is cut and nothing kept when no locus passes.
      EXPECT_EQ(pair.locus, nullptr);
      EXPECT_EQ(pair.r1.sequence(), c.r1);
      EXPECT_EQ(pair.r2.sequence(), c.r2);
      EXPECT_EQ(pair.r1.quality(), quality_for(c.r1));
      EXPECT_FALSE(pair.r1.has_prefix);
      EXPECT_FALSE(pair.r2.has_prefix);
      continue;
    }
    // Compares addresses: the pair points into the list it was given, so that list must outlive
    // any use of pair.locus.
    EXPECT_EQ(pair.locus, &c.loci[static_cast<std::size_t>(c.locus)]);
    EXPECT_EQ(pair.r1.sequence(), c.r1.substr(static_cast<std::size_t>(c.r1_cut)));
    EXPECT_EQ(pair.r2.sequence(), c.r2.substr(static_cast<std::size_t>(c.r2_cut)));
    // Qualities must be cut at the same place as the bases, so that each base keeps its own score.
    EXPECT_EQ(pair.r1.quality(), quality_for(c.r1).substr(static_cast<std::size_t>(c.r1_cut)));
    EXPECT_EQ(pair.r2.quality(), quality_for(c.r2).substr(static_cast<std::size_t>(c.r2_cut)));
    EXPECT_TRUE(pair.r1.has_prefix);
    EXPECT_TRUE(pair.r2.has_prefix);
    EXPECT_EQ(pair.r1.prefix_text(), c.r1.substr(0, static_cast<std::size_t>(c.r1_cut)));
    EXPECT_EQ(pair.r2.prefix_text(), c.r2.substr(0, static_cast<std::size_t>(c.r2_cut)));
  }
}

// A pair with a given orientation, and how many bases should remain from the start of each read.
struct TailCase {
  const char* name;
  Orientation orientation;
  std::string r1;
  std::string r2;
  std::size_t r1_kept;
  std::size_t r2_kept;
};

TEST(CleanReads3End, CutsWhereTheOtherEndsTailStands) {
  const std::string insert = filler(60, 21);
  const std::string ten = filler(10, 22);
  std::string tail_1mm = m13_reverse_rc;
  // 17 of 18 matching bases are about 0.944, just under the 0.95 passed below, so this tail must
  // not be found.
  tail_1mm[8] = tail_1mm[8] == 'A' ? 'C' : 'A';
  // An insert of 60, a tail of 18 and 10 more bases make a whole read of 88. A cut at the tail
  // leaves 60, or 70 where `ten` stands before it; 78 is the whole read that begins with the tail.
  const TailCase cases[] = {
      {"FR: R1 runs into the reverse tail, R2 into the forward tail", Orientation::FR,
       insert + m13_reverse_rc + ten, insert + ten + m13_forward_rc + ten, 60, 70},
      {"RF: the tails change sides", Orientation::RF, insert + m13_forward_rc + ten,
       insert + m13_reverse_rc, 60, 60},
      {"FR: the wrong tail for each read", Orientation::FR, insert + m13_forward_rc + ten,
       insert + m13_reverse_rc + ten, 88, 88},
      {"a tail at position 0 leaves the read whole", Orientation::FR, m13_reverse_rc + insert,
       insert, 78, 60},
      {"one mismatch in 18 is below 0.95", Orientation::FR, insert + tail_1mm + ten, insert, 88,
       60},
      {"no orientation: nothing is cleaned", Orientation::None, insert + m13_reverse_rc + ten,
       insert + m13_forward_rc + ten, 88, 88},
  };
  for (const TailCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReadPair pair = make_pair("@t", c.r1, c.r2);
    // Set by hand, as assign_loci does not run here; the orientation decides which tail is looked
    // for in which read.
    pair.orientation = c.orientation;
    clean_reads_3_end(pair, 2, 0.95F);
    EXPECT_EQ(pair.r1.sequence(), c.r1.substr(0, c.r1_kept));
    EXPECT_EQ(pair.r2.sequence(), c.r2.substr(0, c.r2_kept));
    EXPECT_EQ(pair.r1.quality(), quality_for(c.r1).substr(0, c.r1_kept));
    EXPECT_EQ(pair.r2.quality(), quality_for(c.r2).substr(0, c.r2_kept));
  }
}

TEST(AssignLoci, CleansThe3EndAfterThePrimerCut) {
  // FR pair: R1 = 10 bases, forward primer, insert, reverse tail's complement, 10 bases.
  const std::string insert = filler(70, 31);
  // The primer starts at 10 of 128 bases, before the third of 42, so the pair can be assigned.
  const std::string r1 = filler(10, 32) + fwd_a + insert + m13_reverse_rc + filler(10, 33);
  const std::string r2 = filler(12, 34) + rev_a + insert + filler(40, 35);
  std::vector<ReadPair> pairs{make_pair("@c", r1, r2)};
  // The list is a temporary that is gone after this statement, so the checks below must not follow
  // pairs[0].locus.
  assign_loci(pairs, LocusList{{"LA", fwd_a, rev_a}});
  EXPECT_EQ(pairs[0].orientation, Orientation::FR);
  EXPECT_EQ(pairs[0].r1.sequence(), fwd_a + insert);
  // The kept qualities start at 10 and span 90 bases, 20 of primer and 70 of insert.
  EXPECT_EQ(pairs[0].r1.quality(), quality_for(r1).substr(10, fwd_a.size() + insert.size()));
  EXPECT_EQ(pairs[0].r2.sequence(), r2.substr(12));
}

}  // namespace

namespace {

// The walk written out over SearchSubSeq alone, without the stage's bounds.
struct PlainResult {
  // Stays null, with empty prefixes and no orientation, when no locus passes.
  const Locus* locus = nullptr;
  Orientation orientation = Orientation::None;
  std::string r1;
  std::string r2;
  std::string prefix1;
  std::string prefix2;
};

PlainResult plain_walk(const ReadPair& pair, const LocusList& loci) {
  PlainResult out;
  std::string r1 = std::string(pair.r1.sequence());
  std::string r2 = std::string(pair.r2.sequence());
  // The thirds come from the uncut reads and stay fixed for the whole walk.
  const int t1 = static_cast<int>(r1.size()) / 3;
  const int t2 = static_cast<int>(r2.size()) / 3;
  int p = 0;
  int q = 0;
  for (const Locus& l : loci) {
    // FR is tried before RF, and the second read is searched only when the first passes, so p and
    // q both belong to the orientation that won. The comparison relies on a search without a match
    // returning a position not below the third.
    if ((p = SearchSubSeq(r1, l.forward_primer, 2, 0.85F)) < t1 &&
        (q = SearchSubSeq(r2, l.reverse_primer, 2, 0.85F)) < t2) {
      out.orientation = Orientation::FR;
    } else if ((p = SearchSubSeq(r1, l.reverse_primer, 2, 0.85F)) < t1 &&
               (q = SearchSubSeq(r2, l.forward_primer, 2, 0.85F)) < t2) {
      out.orientation = Orientation::RF;
    } else {
      continue;
    }
    out.locus = &l;
    // The prefixes have to be saved before the reads are cut, since the cut drops these bases.
    out.prefix1 = r1.substr(0, static_cast<std::size_t>(p));
    out.prefix2 = r2.substr(0, static_cast<std::size_t>(q));
    r1 = r1.substr(static_cast<std::size_t>(p));
    r2 = r2.substr(static_cast<std::size_t>(q));
    const bool fr = out.orientation == Orientation::FR;
    // Searches the read already cut at its primer. A position of 0, or one at or past the end of
    // the read, leaves it whole.
    const int e = SearchSubSeq(r1, fr ? m13_reverse_rc : m13_forward_rc, 2, 0.95F);
    if (e > 0 && e < static_cast<int>(r1.size())) r1.resize(static_cast<std::size_t>(e));
    const int f = SearchSubSeq(r2, fr ? m13_forward_rc : m13_reverse_rc, 2, 0.95F);
    if (f > 0 && f < static_cast<int>(r2.size())) r2.resize(static_cast<std::size_t>(f));
    // The first locus that passes ends the walk, so list order decides between loci that both fit.
    break;
  }
  out.r1 = r1;
  out.r2 = r2;
  return out;
}

TEST(AssignLoci, AgreesWithThePlainWalkOverSearchSubSeq) {
  for (std::uint32_t every : {0U, 40U, 12U}) {
    SmallRun run(every);
    std::vector<PlainResult> expected;
    // Has to run before assign_loci, which cuts the reads that this walk needs whole.
    for (const ReadPair& pair : run.pairs) expected.push_back(plain_walk(pair, run.loci));
    assign_loci(run.pairs, run.loci);
    int assigned = 0;
    for (std::size_t i = 0; i < run.pairs.size(); ++i) {
      SCOPED_TRACE(run.pairs[i].read_id + " errors every " + std::to_string(every));
      const ReadPair& got = run.pairs[i];
      // Both walks got run.loci, so the same locus means the same address.
      EXPECT_EQ(got.locus, expected[i].locus);
      EXPECT_EQ(got.orientation, expected[i].orientation);
      EXPECT_EQ(got.r1.sequence(), expected[i].r1);
      EXPECT_EQ(got.r2.sequence(), expected[i].r2);
      EXPECT_EQ(got.r1.prefix_text(), expected[i].prefix1);
      EXPECT_EQ(got.r2.prefix_text(), expected[i].prefix2);
      assigned += got.locus != nullptr;
    }
    // Guards against empty agreement: if neither walk assigned a pair, the comparisons above would
    // still hold.
    EXPECT_GT(assigned, 150);
  }
}

}  // namespace

// Assigned_Summary.txt: one row per pair and the totals.
#include "demultiplexer/summary.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

// Builds four pairs by hand, from no assignment at all to a full one, writes them with
// write_summary and compares the whole file, so column order, empty columns and the totals line
// are checked together.
TEST(Summary, RowsInListOrderAndTotals) {
  const Locus locus{"L1", "AAAA", "CCCC"};
  const Index f{"F01", "ACGT"};
  const Index r{"R07", "TTGG"};
  const Sample s{"S9", "F01", "R07"};
  PairList pairs(4);
  pairs[0].read_id = "@r0";
  pairs[1].read_id = "@r1";
  pairs[1].locus = &locus;
  pairs[1].forward_index = &f;
  pairs[1].reverse_index = &r;
  pairs[1].sample = &s;
  pairs[2].read_id = "@r2";
  pairs[2].locus = &locus;
  pairs[2].forward_index = &f;
  pairs[3].read_id = "@" + std::string(300, 'x');  // kept whole
  // Both indexes without a sample: the sample column stays empty, while the pair still counts in
  // the forward, reverse and locus totals, which gives 3, 2 and 3 beside 1 sample.
  pairs[3].locus = &locus;
  pairs[3].forward_index = &f;
  pairs[3].reverse_index = &r;
  test_support::TempDir dir;
  const std::string path = dir / "Assigned_Summary.txt";
  {
    auto out = toolkit::OutputFile::open(path);
    ASSERT_TRUE(out);
    demultiplexer::write_summary(pairs, *out);
    out->close();
  }
  EXPECT_EQ(test_support::read_file(path),
            "@r0\t\t\t\t\n"
            "@r1\tF01\tR07\tS9\tL1\n"
            "@r2\tF01\t\t\tL1\n"
            "@" +
                std::string(300, 'x') +
                "\tF01\tR07\t\tL1\n"
                "total PE reads:4\tsample assigned:1\tforward index assigned:3\t"
                "reverse index assigned:2 locus assigned:3\n");
}

}  // namespace

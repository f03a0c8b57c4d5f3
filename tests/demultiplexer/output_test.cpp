// The FASTQ output tree: the layout table, the -D rule, appending, files shared by several
// stems, the stop at the first pair whose files cannot be opened, and the bound on open files.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "demultiplexer/output_tree.h"
#include "test_support.h"
#include "toolkit/console.h"

using namespace demultiplexer;

namespace {

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// Tables the pairs point into; two loci share a name, and one sample is named like an index
// pair, so that different assignments meet in one file.
struct Tables {
  LocusList loci{{"L1", "AAAA", "CCCC"}, {"L2", "GGGG", "TTTT"}, {"L1", "ACAC", "GTGT"}};
  IndexList forward{{"F01", "ACGTACGT"}, {"F02", "TTTTCCCC"}};
  IndexList reverse{{"R01", "GGGGAAAA"}};
  SampleList samples{{"S1", "F01", "R01"}, {"F02--R01", "x", "y"}};
};

// Concatenation without `literal + std::string`, which GCC 12 misreports under -Wrestrict.
std::string join(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view part : parts) s.append(part);
  return s;
}

// A pair whose R1 is "<id>a" over quality "1" and R2 "<id>b" over "2", cut at the front so
// that only the kept parts may appear in the output.
ReadPair pair(const std::string& id, const Locus* locus, Orientation orientation,
              const Index* forward, const Index* reverse, const Sample* sample) {
  ReadPair p;
  p.read_id = join({"@", id});
  p.r1.load(join({"NN", id, "a"}), join({"##", std::string(id.size() + 1, '1')}));
  p.r2.load(join({"N", id, "b"}), join({"#", std::string(id.size() + 1, '2')}));
  if (locus) {
    p.r1.cut_front(2);
    p.r2.cut_front(1);
  }
  p.locus = locus;
  p.orientation = orientation;
  p.forward_index = forward;
  p.reverse_index = reverse;
  p.sample = sample;
  return p;
}

std::string record(const std::string& id, char read, char qual) {
  return join({"@", id, "\n", id, {&read, 1}, "\n+\n", std::string(id.size() + 1, qual), "\n"});
}
std::string whole(const std::string& id, char read) {  // an uncut read of a pair without locus
  std::string qual(id.size() + 1, read == 'a' ? '1' : '2');
  return join({"@",
               id,
               "\n",
               read == 'a' ? "NN" : "N",
               id,
               {&read, 1},
               "\n+\n",
               read == 'a' ? "##" : "#",
               qual,
               "\n"});
}

PairList mixed_pairs(const Tables& t) {
  const auto FR = Orientation::FR;
  const auto RF = Orientation::RF;
  PairList pairs;
  pairs.push_back(pair("p1", &t.loci[0], FR, &t.forward[0], &t.reverse[0], &t.samples[0]));
  pairs.push_back(pair("p2", nullptr, Orientation::None, nullptr, nullptr, nullptr));
  pairs.push_back(pair("p3", &t.loci[1], RF, &t.forward[1], &t.reverse[0], nullptr));
  pairs.push_back(pair("p4", &t.loci[2], RF, &t.forward[0], &t.reverse[0], &t.samples[0]));
  pairs.push_back(pair("p5", &t.loci[1], FR, &t.forward[0], nullptr, nullptr));
  pairs.push_back(pair("p6", &t.loci[1], FR, &t.forward[1], &t.reverse[0], &t.samples[1]));
  pairs.push_back(pair("p7", &t.loci[1], RF, nullptr, &t.reverse[0], nullptr));
  pairs.push_back(pair("p8", nullptr, Orientation::None, nullptr, nullptr, nullptr));
  pairs.push_back(pair("p9", &t.loci[0], FR, &t.forward[1], &t.reverse[0], nullptr));
  return pairs;
}

// The thread counts the output is checked with: each file is written by one thread.
const int thread_counts[] = {1, 3, 16};

TEST(WritePairs, LayoutAndDirection) {
  Tables t;
  PairList pairs = mixed_pairs(t);
  for (auto [uniform, threads] :
       {std::pair{false, 1}, std::pair{true, 1}, std::pair{false, 3}, std::pair{true, 16}}) {
    SCOPED_TRACE(testing::Message() << "uniform " << uniform << ", threads " << threads);
    TempDir out;
    create_output_dir(t.loci, out.path().string());
    create_output_dir(t.loci, out.path().string());  // existing directories are fine
    ASSERT_TRUE(
        write_pairs(pairs, out.path().string(), uniform, threads, toolkit::standard_console()));
    // RF pairs exchange their reads only with -D; pairs without a locus are left out with -D.
    auto r1_of = [&](const std::string& id, bool rf) {
      return uniform && rf ? record(id, 'b', '2') : record(id, 'a', '1');
    };
    auto r2_of = [&](const std::string& id, bool rf) {
      return uniform && rf ? record(id, 'a', '1') : record(id, 'b', '2');
    };
    std::string unassigned1 = uniform ? "" : whole("p2", 'a') + whole("p8", 'a');
    std::string unassigned2 = uniform ? "" : whole("p2", 'b') + whole("p8", 'b');
    EXPECT_EQ(test_support::read_file(out / "loci_unassigned.R1.fastq"), unassigned1);
    EXPECT_EQ(test_support::read_file(out / "loci_unassigned.R2.fastq"), unassigned2);
    // Two loci named L1 share one directory, so p1 and p4 meet in L1/S1 in list order.
    EXPECT_EQ(read_file(out / "L1/S1.R1.fastq"), r1_of("p1", false) + r1_of("p4", true));
    EXPECT_EQ(read_file(out / "L1/S1.R2.fastq"), r2_of("p1", false) + r2_of("p4", true));
    // p3 has both indexes and no sample; sample "F02--R01" (p6) writes the same file.
    EXPECT_EQ(read_file(out / "L2/F02--R01.R1.fastq"), r1_of("p3", true) + r1_of("p6", false));
    EXPECT_EQ(read_file(out / "L2/F02--R01.R2.fastq"), r2_of("p3", true) + r2_of("p6", false));
    EXPECT_EQ(read_file(out / "L2/unassigned.R1.fastq"), r1_of("p5", false) + r1_of("p7", true));
    EXPECT_EQ(read_file(out / "L2/unassigned.R2.fastq"), r2_of("p5", false) + r2_of("p7", true));
    EXPECT_EQ(read_file(out / "L1/F02--R01.R1.fastq"), r1_of("p9", false));
    std::size_t files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(out.path()))
      files += e.is_regular_file();
    EXPECT_EQ(files, 10u);
  }
}

TEST(WritePairs, AppendsToFilesThatExist) {
  Tables t;
  PairList pairs = mixed_pairs(t);
  TempDir out;
  create_output_dir(t.loci, out.path().string());
  write_file(out / "L1/S1.R1.fastq", "earlier\n");
  ASSERT_TRUE(write_pairs(pairs, out.path().string(), false, 1, toolkit::standard_console()));
  EXPECT_EQ(read_file(out / "L1/S1.R1.fastq"),
            "earlier\n" + record("p1", 'a', '1') + record("p4", 'a', '1'));
}

// A directory where L2/unassigned.R2.fastq belongs: its R1 file is still created, as when the
// pair opens both of its files, and p5 and every later pair are left out; p9's files, first
// used after p5, are not created.
TEST(WritePairs, StopsAtTheFirstPairWhoseFilesCannotBeOpened) {
  Tables t;
  PairList pairs = mixed_pairs(t);
  for (int threads : thread_counts) {
    SCOPED_TRACE(threads);
    TempDir out;
    create_output_dir(t.loci, out.path().string());
    std::filesystem::create_directory(out / "L2/unassigned.R2.fastq");
    write_file(out / "L1/F02--R01.R2.fastq", "kept\n");
    toolkit::CapturingConsole console;
    bool complete = write_pairs(pairs, out.path().string(), false, threads, console);
    EXPECT_EQ(console.err_text(), "Can not create output file " + out / "L2/unassigned.R2.fastq" +
                                      ": Is a directory\n");
    EXPECT_FALSE(complete);
    EXPECT_FALSE(std::filesystem::exists(out / "L1/F02--R01.R1.fastq"));
    EXPECT_EQ(read_file(out / "L1/F02--R01.R2.fastq"), "kept\n");
    EXPECT_EQ(read_file(out / "L1/S1.R1.fastq"), record("p1", 'a', '1') + record("p4", 'a', '1'));
    EXPECT_EQ(read_file(out / "loci_unassigned.R1.fastq"), whole("p2", 'a'));
    EXPECT_EQ(read_file(out / "loci_unassigned.R2.fastq"), whole("p2", 'b'));
    EXPECT_EQ(read_file(out / "L2/F02--R01.R2.fastq"), record("p3", 'b', '2'));
    EXPECT_TRUE(std::filesystem::exists(out / "L2/unassigned.R1.fastq"));
    EXPECT_EQ(read_file(out / "L2/unassigned.R1.fastq"), "");
  }
}

// Thousands of output files on four threads with a limit of 32 open descriptors.
TEST(WritePairs, KeepsTheNumberOfOpenFilesBounded) {
  LocusList loci{{"L", "A", "C"}};
  IndexList forward;
  IndexList reverse{{"R", "G"}};
  for (int i = 0; i < 1500; ++i) forward.push_back({join({"F", std::to_string(i)}), "A"});
  PairList pairs;
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 1500; ++i)
      pairs.push_back(pair(join({"q", std::to_string(round), "_", std::to_string(i)}), &loci[0],
                           Orientation::FR, &forward[static_cast<std::size_t>(i)], &reverse[0],
                           nullptr));
  TempDir out;
  create_output_dir(loci, out.path().string());
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = 32;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  bool complete = write_pairs(pairs, out.path().string(), false, 4, toolkit::standard_console());
  setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_TRUE(complete);
  for (int i : {0, 777, 1499}) {
    std::string n = std::to_string(i);
    EXPECT_EQ(read_file(out / join({"L/F", n, "--R.R2.fastq"})),
              record(join({"q0_", n}), 'b', '2') + record(join({"q1_", n}), 'b', '2'));
  }
}

}  // namespace

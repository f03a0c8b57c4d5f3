// --origins: a sample read from several files, each of an origin. On random runs the tables
// equal those of a run on each sample's files concatenated, and the origins table equals what a
// run with one column per sample and origin shows in Depth.txt.
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "genotyper/origin_counts.h"
#include "genotyper/sample_list.h"
#include "test_support.h"

namespace {

using test_support::read_file;
using test_support::RunResult;
using test_support::TempDir;
using test_support::write_file;

struct ListLine {
  std::string sample;
  std::string file;  // name in the run's folder
  std::string origin;
};

// A random run: loci (the origins) of flanks around a repeat, samples with two alleles each,
// reads with stutter and substitutions, reads carried over from other loci, a junk read
// shared by the files of several loci, and
// each sample-locus split into one or two files; the list's lines in random order.
struct RandomRun {
  // Shuffled, so the lines of one sample lie scattered among those of the others. File names are
  // unique per sample, locus and part, which lets contents be keyed by them.
  std::vector<ListLine> lines;
  std::map<std::string, std::string> contents;  // file -> FASTQ text
};

std::string random_bases(std::mt19937& random, std::size_t length) {
  std::string s(length, 'A');
  for (char& c : s) c = "ACGT"[random() % 4];
  return s;
}

// One generator serves the whole run, so a seed repeats it, and adding or moving a draw changes
// what comes after.
RandomRun make_run(unsigned seed) {
  std::mt19937 random(seed);
  const std::vector<std::string> units = {"AC", "GATA", "TTC", "AG"};
  struct Locus {
    std::string left, unit, right;
  };
  std::vector<Locus> loci;
  for (const std::string& unit : units)
    loci.push_back({random_bases(random, 25), unit, random_bases(random, 25)});
  // The same 60 bases go into files of several loci, which gives one sequence reads of several
  // origins.
  const std::string shared_junk = random_bases(random, 60);
  RandomRun run;
  // Counts on across files, because files of a sample are later concatenated and a read ID
  // repeated within one FASTQ file ends the program.
  std::size_t read_number = 0;
  for (int s = 1; s <= 5; ++s) {
    const std::string sample = "S" + std::to_string(s);
    for (std::size_t l = 0; l < loci.size(); ++l) {
      const std::string origin = "L" + std::to_string(l + 1);
      // Each allele has 5 to 10 copies, and both may come out equal.
      const int alleles[2] = {static_cast<int>(5 + random() % 6),
                              static_cast<int>(5 + random() % 6)};
      const std::size_t parts = 1 + random() % 2;
      for (std::size_t part = 0; part < parts; ++part) {
        const std::string file = sample + "_" + origin + "_" + std::to_string(part) + ".fq";
        std::string text;
        const std::size_t reads = 10 + random() % 40;
        for (std::size_t r = 0; r < reads; ++r) {
          std::string seq;
          if (random() % 10 == 0) {
            seq = shared_junk;
          } else {
            int copies = alleles[random() % 2];
            // One read in six gains or loses a copy, so reads hold 4 to 11 copies.
            if (random() % 6 == 0) copies += random() % 2 == 0 ? -1 : 1;
            // Now and then a read of another locus (carried over between wells).
            const Locus& from = random() % 12 == 0 ? loci[random() % loci.size()] : loci[l];
            // The copy number stays that of locus l even when flanks and unit come from another
            // locus. The draw may also pick l itself, so about one such read in sixteen (1/12
            // times 3/4) is foreign.
            seq = from.left;
            for (int c = 0; c < copies; ++c) seq += from.unit;
            seq += from.right;
            // The position may fall in a flank or in the repeat, and the new base may equal the
            // old one, so about a quarter of these draws change nothing.
            if (random() % 8 == 0) seq[random() % seq.size()] = "ACGT"[random() % 4];
          }
          // The quality string must be as long as the sequence, or the record would be reported as
          // improperly formatted and dropped from the comparison.
          text += "@r" + std::to_string(read_number++) + "\n" + seq + "\n+\n" +
                  std::string(seq.size(), 'I') + "\n";
        }
        run.contents[file] = text;
        run.lines.push_back({sample, file, origin});
      }
    }
  }
  std::shuffle(run.lines.begin(), run.lines.end(), random);
  return run;
}

// The lines of each sample together, samples by first line: the order in which they are read.
std::vector<ListLine> grouped(const std::vector<ListLine>& lines) {
  std::vector<std::string> order;
  for (const ListLine& line : lines)
    if (std::find(order.begin(), order.end(), line.sample) == order.end())
      order.push_back(line.sample);
  std::vector<ListLine> out;
  // Within a sample the list order is kept: lines B b1, A a1, B b2 come out as B b1, B b2, A a1.
  for (const std::string& sample : order)
    for (const ListLine& line : lines)
      if (line.sample == sample) out.push_back(line);
  return out;
}

RunResult tandora(const TempDir& dir, const std::string& list, const std::string& out,
                  std::vector<std::string> more) {
  std::vector<std::string> args = {TANDORA_BIN, "-f", list, "-o", dir / out, "-d", "5"};
  args.insert(args.end(), more.begin(), more.end());
  // An existing folder is no error here, so a test may run several modes into the same one.
  // Relative names in the list and in the options are looked up from dir.
  std::filesystem::create_directory(dir / out);
  return test_support::run(args, dir.path().string());
}

// Depth.txt's reads per stack and column name (a repeated name counted once).
std::map<std::pair<long, std::string>, long> depth_by_column(const std::string& depth) {
  std::istringstream in(depth);
  std::string line;
  std::getline(in, line);
  std::vector<std::string> names;
  {
    std::istringstream header(line);
    std::string field;
    while (std::getline(header, field, '\t')) names.push_back(field);
  }
  std::map<std::pair<long, std::string>, long> reads;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string field;
    // A sample-locus of two files puts its name into split.txt twice. The first column of that
    // name is taken to hold the reads of both files, so adding the second would double them.
    std::set<std::string> seen;
    long stack = -1;
    for (std::size_t i = 0; std::getline(row, field, '\t'); ++i) {
      if (i == 0) stack = std::stol(field);
      // The first four columns are stack_id, motif, Repeats and total_counts. The index is tested
      // first, so their names never enter seen.
      if (i < 4 || !seen.insert(names[i]).second) continue;
      reads[{stack, names[i]}] += std::stol(field);
    }
  }
  return reads;
}

// Three kinds of run share a folder per seed: a reads the split files with --origins, b the
// concatenated files without it, and c gives each sample and origin a column of its own, from
// which the expected origins table is built.
TEST(Origins, TablesEqualThoseOfTheConcatenatedFiles) {
  for (unsigned seed : {1u, 2u, 3u}) {
    const RandomRun run = make_run(seed);
    TempDir dir;
    for (const auto& [file, text] : run.contents) write_file(dir / file, text);
    std::string origins_list;
    for (const ListLine& line : run.lines)
      origins_list += line.sample + "\t" + line.file + " " + line.origin + "\n";
    write_file(dir / "origins.txt", origins_list);
    // Each sample's files concatenated in list order.
    std::map<std::string, std::string> joined;
    std::string joined_list;
    // Joining in grouped order gives b its reads in the same order as a, which tables that depend
    // on reading order need in order to match.
    for (const ListLine& line : grouped(run.lines)) {
      // The text is empty just at a sample's first line, since a file holds at least 10 reads. So
      // a sample is listed once, in order of first appearance.
      if (joined[line.sample].empty()) joined_list += line.sample + "\t" + line.sample + ".fq\n";
      joined[line.sample] += run.contents.at(line.file);
    }
    for (const auto& [sample, text] : joined) write_file(dir / (sample + ".fq"), text);
    write_file(dir / "joined.txt", joined_list);

    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{"-t", "1"}, std::vector<std::string>{"-t", "4"},
          std::vector<std::string>{"-t", "3", "--model"}}) {
      // The last argument ("1", "4" or "--model") tells the modes apart, both in the label and in
      // the choice of tables below.
      const std::string label = "seed " + std::to_string(seed) + " " + mode.back();
      // A copy, so that b runs without --origins and the comparison also shows that the option
      // leaves the tables and standard output alone.
      std::vector<std::string> with = mode;
      with.insert(with.end(), {"--origins", "origins.tsv"});
      const RunResult a = tandora(dir, "origins.txt", "a", with);
      const RunResult b = tandora(dir, "joined.txt", "b", mode);
      ASSERT_EQ(a.status, 0) << label << a.err;
      ASSERT_EQ(b.status, 0) << label << b.err;
      EXPECT_EQ(a.out, b.out) << label;
      std::vector<std::string> tables = {"seqStat.txt", "Depth.txt", "Genotype.txt"};
      if (mode.back() == "--model") tables = {"seqStat.txt", "Depth.txt", "Calls.tsv", "Loci.tsv"};
      for (const std::string& table : tables)
        EXPECT_EQ(read_file(dir / ("a/" + table)), read_file(dir / ("b/" + table)))
            << label << " " << table;
      // Two empty tables would be equal too, so a minimum size makes sure that there was something
      // to compare.
      EXPECT_GT(read_file(dir / "a/Depth.txt").size(), 200u) << label;
    }

    // The same reads in the same order with one column per sample and origin.
    std::string split_list;
    // Grouped order again, since stack numbers of this run are compared with those in origins.tsv
    // and both runs must meet the reads in the same order.
    for (const ListLine& line : grouped(run.lines))
      split_list += line.sample + "@" + line.origin + "\t" + line.file + "\n";
    write_file(dir / "split.txt", split_list);
    ASSERT_EQ(tandora(dir, "split.txt", "c", {}).status, 0);
    std::map<std::pair<long, std::string>, long> by_origin;
    for (const auto& [key, reads] : depth_by_column(read_file(dir / "c/Depth.txt"))) {
      // Cutting the name after the '@' adds up the samples: S1@L2 and S4@L2 both count for L2.
      const std::string origin = key.second.substr(key.second.find('@') + 1);
      by_origin[{key.first, origin}] += reads;
    }
    std::vector<std::string> origin_order;
    // Goes by the list as written, not as grouped. For lines S1 L1, S2 L3, S1 L2 the order is L1,
    // L3, L2, while grouping would give L1, L2, L3.
    for (const ListLine& line : run.lines)
      if (std::find(origin_order.begin(), origin_order.end(), line.origin) == origin_order.end())
        origin_order.push_back(line.origin);
    // Stack number to pairs of a position in origin_order and its reads; the map yields the stacks
    // in ascending order.
    std::map<long, std::vector<std::pair<std::size_t, long>>> rows;
    for (const auto& [key, reads] : by_origin) {
      // An origin without reads in a stack has no row in the table.
      if (reads == 0) continue;
      const auto at = std::find(origin_order.begin(), origin_order.end(), key.second);
      rows[key.first].emplace_back(static_cast<std::size_t>(at - origin_order.begin()), reads);
    }
    std::string expected = "stack\torigin\treads\n";
    for (auto& [stack, origins] : rows) {
      // by_origin runs by origin name, so the pairs need sorting by first appearance. A position
      // occurs once per stack, so the reads never decide.
      std::sort(origins.begin(), origins.end());
      for (const auto& [origin, reads] : origins)
        expected += std::to_string(stack) + "\t" + origin_order[origin] + "\t" +
                    std::to_string(reads) + "\n";
    }
    // The three modes write to the same path, so this is the table of the last one, with three
    // threads and --model.
    EXPECT_EQ(read_file(dir / "origins.tsv"), expected) << "seed " << seed;
    // Reads carried over give stacks reads of several origins.
    EXPECT_GT(rows.size(), 4u);
    EXPECT_TRUE(
        std::any_of(rows.begin(), rows.end(), [](const auto& r) { return r.second.size() > 1; }));
  }
}

// The same additions are made by add(), by merging single counts and in a plain vector. Comparing
// vectors checks the order of the origins as well as their sums.
TEST(OriginCounts, AgreeWithAPlainTally) {
  // Few origins, one origin, and counts that pass 32 bits.
  struct Case {
    int origins;
    std::int64_t largest;
  };
  std::mt19937 random(3);
  // With a limit of 2^31, one count may already pass the signed 32-bit range, and six may add up
  // to 12884901888, past the unsigned one.
  for (const Case c : {Case{1, 5}, Case{3, 5}, Case{2, std::int64_t{1} << 31}, Case{1, 1}}) {
    for (int trial = 0; trial < 200; ++trial) {
      genotyper::OriginCounts counts;
      genotyper::OriginCounts merged;
      std::vector<genotyper::OriginCount> plain;  // in order of the first reads
      std::uniform_int_distribution<std::int64_t> count(0, c.largest);
      const int adds = 1 + static_cast<int>(random() % 6);
      for (int a = 0; a < adds; ++a) {
        // Keys are multiples of 7 (0, 7, 14 for three origins), so a key can't pass for a position
        // in the result.
        const std::int32_t origin = static_cast<std::int32_t>(random() % c.origins) * 7;
        const std::int64_t n = count(random);
        counts.add(origin, n);
        genotyper::OriginCounts one;
        one.add(origin, n);
        merged.merge(one);
        auto at = std::find_if(plain.begin(), plain.end(),
                               [&](const genotyper::OriginCount& p) { return p.origin == origin; });
        // A zero count makes no entry and claims no place: adding 0 to origin 7, 3 to origin 0 and
        // 2 to origin 7 gives {0, 3}, {7, 2}.
        if (at == plain.end() && n > 0)
          plain.push_back({origin, n});
        else if (at == plain.end())
          continue;
        else
          at->count += n;
      }
      EXPECT_EQ(counts.counts(), plain);
      EXPECT_EQ(merged.counts(), plain);
      EXPECT_EQ(genotyper::OriginCounts(counts).counts(), plain);
    }
  }
}

TEST(Origins, WithoutSsrsTheTableHasItsHeaderOnly) {
  TempDir dir;
  write_file(dir / "a.fq", "@n1\nGATCCTGAAGTTGGCATTCAGC\n+\nIIIIIIIIIIIIIIIIIIIIII\n");
  write_file(dir / "list.txt", "S a.fq L1\n");
  const RunResult r = tandora(dir, "list.txt", "o", {"--origins", "o/origins.tsv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "o/origins.tsv"), "stack\torigin\treads\n");
}

// The folder "no" is never made, so opening the table fails. The run then ends with status 1, but
// the table's text is still printed and Depth.txt is still written.
TEST(Origins, ATableThatCannotBeCreatedGoesToStandardOutput) {
  TempDir dir;
  write_file(dir / "a.fq", "@n1\nGATCCTGAAGTTGGCATTCAGC\n+\nIIIIIIIIIIIIIIIIIIIIII\n");
  write_file(dir / "list.txt", "S a.fq L1\n");
  const RunResult r = tandora(dir, "list.txt", "o", {"--origins", "no/origins.tsv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(
      r.err.ends_with("Can not create origins file: no/origins.tsv: No such file or "
                      "directory\n"))
      << r.err;
  EXPECT_NE(r.out.find("stack\torigin\treads\n"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(dir / "o/Depth.txt"), "stack_id\tmotif\tRepeats\ttotal_counts\tS\n");
}

TEST(Origins, SampleListLines) {
  struct Case {
    std::string list;
    std::vector<std::string> files;  // name:path:origin:key, in reading order
    // LIST stands for the list's name and is replaced before comparing.
    std::string warnings;
  };
  const std::vector<Case> cases = {
      // Lines of a sample together, samples by first line; origins keyed by first appearance.
      {"B b1.fq L2\nA a1.fq L1\nB b2.fq L1\n\nA a2.fq L2\n",
       {"B:b1.fq:L2:0", "B:b2.fq:L1:1", "A:a1.fq:L1:1", "A:a2.fq:L2:0"},
       ""},
      // Two fields, or four, are skipped with a word; a repeated name is no warning here.
      {"A a1.fq\nA a1.fq L1 x\nA a2.fq L1\n",
       {"A:a2.fq:L1:0"},
       "warning: filelist LIST line 1 skipped: 2 fields instead of a sample name, a FASTQ path "
       "and an origin\n"
       "warning: filelist LIST line 2 skipped: 4 fields instead of a sample name, a FASTQ path "
       "and an origin\n"},
      // One file under two samples is two samples' reads.
      {"A a1.fq L1\nB a1.fq L1\n", {"A:a1.fq:L1:0", "B:a1.fq:L1:0"}, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const char* f : {"a1.fq", "a2.fq", "b1.fq", "b2.fq"})
      write_file(dir / f, "@r\nACGT\n+\nIIII\n");
    std::string list = c.list;
    write_file(dir / "list.txt", list);
    // The loader runs inside the test process, so the working folder is changed for relative paths
    // to resolve. It belongs to the whole process and is put back before dir goes out of scope.
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.path());
    toolkit::CapturingConsole console;
    const std::vector<genotyper::SampleFile> files =
        genotyper::load_sample_list("list.txt", console, true);
    std::filesystem::current_path(cwd);
    std::vector<std::string> got;
    for (const genotyper::SampleFile& f : files)
      got.push_back(f.name + ":" + f.path + ":" + f.origin + ":" + std::to_string(f.origin_key));
    EXPECT_EQ(got, c.files) << c.list;
    std::string warnings = c.warnings;
    // Ends because the replacement, in lower case, doesn't contain LIST.
    for (std::size_t at; (at = warnings.find("LIST")) != std::string::npos;)
      warnings.replace(at, 4, "list.txt");
    EXPECT_EQ(console.err_text(), warnings) << c.list;
  }
}

TEST(Origins, BadListsStopBeforeAnyRead) {
  struct Case {
    // One list holds a NUL byte, so it is built with its length, 12; as a plain C string it would
    // end after "L".
    std::string list;
    std::string message;
  };
  // A path repeated within a sample is fatal even under another origin, whereas the test above
  // accepts one file under two samples.
  const std::vector<Case> cases = {
      {"A a1.fq L1\nB b1.fq L1\nA a1.fq L2\n",
       "filelist list.txt line 3 repeats the FASTQ path a1.fq of line 1 for sample A: its reads "
       "would be counted twice\n"},
      {"A a1.fq\n",
       "warning: filelist list.txt line 1 skipped: 2 fields instead of a sample name, a FASTQ path "
       "and an origin\n"
       "No sample in filelist: list.txt (each line needs a sample name, a FASTQ path and an "
       "origin)\n"},
      {std::string("A a1.fq L\0x\n", 12), "filelist list.txt line 1: a NUL byte in the origin\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const char* f : {"a1.fq", "b1.fq"}) write_file(dir / f, "@r\nACGT\n+\nIIII\n");
    write_file(dir / "list.txt", c.list);
    const RunResult r = tandora(dir, "list.txt", "o", {"--origins", "origins.tsv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
    // The folder exists, so a missing seqStat.txt shows that the run stopped before writing that
    // table.
    EXPECT_FALSE(std::filesystem::exists(dir / "o/seqStat.txt"));
  }
}

}  // namespace

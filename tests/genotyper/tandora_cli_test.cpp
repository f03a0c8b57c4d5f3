// Tandora end to end: command line, input checks, loading, seqStat.txt and the SSR search
// messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::RunResult;
using test_support::TempDir;

// Doubles as the working directory of the runs and as the source of the expected tables, so
// messages that quote a fixture show its bare relative name.
const std::string data_dir = std::string(TEST_DATA_DIR) + "/tandora";

// Compared character for character with the program's output, on its own for help and as the tail
// of some error messages. A change in the program's help wording has to be repeated here.
const std::string usage =
    "Tandora -f <fq file list> -o <output directory> -d <depth threshold> -n <penalization "
    "score of mismatch and gap for search SSRs, (,-1], default -2 > -m <match score for search "
    "SSRs [1,), default 1> -s <minimum similarity,default 0.85> -g <maximum gap,default 2> -t "
    "<threads> -h\n"
    "  --model: calls from a model of the reads, with Calls.tsv and Loci.tsv [--min-quality <least "
    "genotype quality of a call, default 20>] [--primers <primer table: locus forward reverse>]\n"
    "  --origins <table>: the sample list's lines are name, FASTQ path and origin; reads per stack "
    "and origin go to the table\n"
    "  --version: prints the version\n";
// Follows the line that names the failed option or path, so an expected error is that reason plus
// this constant.
const std::string check_failed =
    "at least one file can not read or does not exist,please check\n" + usage;

// Runs Tandora in the fixture directory, whose sample lists name their files relatively.
RunResult tandora(std::vector<std::string> args) {
  // The argument list is taken by value, so putting the binary in front does not touch the
  // caller's vector, which the tests print again in failure messages.
  args.insert(args.begin(), TANDORA_BIN);
  return test_support::run(args, data_dir);
}

// Directory iteration has no defined order, so the names are sorted to compare with a fixed list.
// Subdirectories are listed by name but not entered.
std::vector<std::string> files_in(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(TandoraCli, HelpPrintsTheUsage) {
  TempDir out;
  // An empty command line and a lone "?" count as requests for help. -h is tried both after and
  // before otherwise complete options, to show that its place does not matter.
  const std::vector<std::vector<std::string>> helps = {
      {},
      {"?"},
      {"-h"},
      {"-f", "samples.txt", "-o", out.path().string(), "-t", "2", "-h"},
      {"-h", "-f", "samples.txt", "-o", out.path().string()},
  };
  for (const auto& args : helps) {
    RunResult r = tandora(args);
    EXPECT_EQ(r.status, 0) << testing::PrintToString(args);
    EXPECT_EQ(r.out, usage) << testing::PrintToString(args);
    EXPECT_EQ(r.err, "") << testing::PrintToString(args);
  }
  // Two of the command lines above could have run in full with this directory, so its being empty
  // shows that help replaces the run.
  EXPECT_TRUE(files_in(out).empty());
}

TEST(TandoraCli, FailedInputChecksNameTheOptionOrThePath) {
  TempDir out;
  const std::string dir = out.path().string();
  struct Case {
    std::vector<std::string> args;
    std::string reason;  // the line before the usage
  };
  // The first two cases leave out one required option each; the last two give both but point one
  // of them at a path that does not exist.
  const std::vector<Case> cases = {
      {{"-f", "samples.txt"}, "option -o is missing\n"},
      {{"-o", dir}, "option -f is missing\n"},
      {{"-f", "samples.txt", "-o", dir + "/missing"},
       "-o " + dir + "/missing: No such file or directory\n"},
      {{"-f", "no_such_list.txt", "-o", dir}, "-f no_such_list.txt: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    RunResult r = tandora(c.args);
    EXPECT_EQ(r.status, 1) << testing::PrintToString(c.args);
    EXPECT_EQ(r.out, "") << testing::PrintToString(c.args);
    // The whole of stderr is compared, so a second reason or any warning beside the expected one
    // fails the test.
    EXPECT_EQ(r.err, c.reason + check_failed) << testing::PrintToString(c.args);
  }
  EXPECT_TRUE(files_in(out).empty());
}

TEST(TandoraCli, MixedSamplesWriteSeqStat) {
  TempDir out;
  RunResult r = tandora({"-f", "samples.txt", "-o", out.path().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // A malformed line in the sample list costs a warning, not the run: the status stays 0 and the
  // table still has to match completely.
  EXPECT_EQ(read_file(out / "seqStat.txt"), read_file(data_dir + "/seqStat.expected"));
  EXPECT_TRUE(
      r.out.starts_with("read Fastq file\nSearch SSRs\nthread 0 has reads 4\nJoin 3 results\n"
                        "construct stacks\nstat stacks\noutput stacks\n"))
      << r.out;
  // With a single thread the progress lines have one possible order, so stderr can be compared as
  // a whole. All 3 hits lack long enough flanks, which is reported but is not an error.
  EXPECT_EQ(r.err,
            "warning: filelist samples.txt line 5 skipped: 4 fields instead of a sample name and "
            "a FASTQ path\nCreating thread 0\nthread 0 finished, 3 results\n"
            "No stack: none of the 3 SSR hits has flanks of at least 15 bases on both sides\n");
  // The exact list shows that both later tables are created even though no stack was built, and
  // that nothing else is left behind.
  EXPECT_EQ(files_in(out), (std::vector<std::string>{"Depth.txt", "Genotype.txt", "seqStat.txt"}));
}

TEST(TandoraCli, ThreadCountAndItsClamp) {
  struct Case {
    std::string t;
    std::string slices;
  };
  // Zero and negative counts run as one thread. The 4 reads are dealt in slices of the rounded-up
  // share: for 3 threads that is 2, giving 2, 2, 0; for 6 threads it is 1, giving 1, 1, 1, 1, 0,
  // 0. Threads with nothing to do are still reported.
  for (const Case& c : {Case{"0", "thread 0 has reads 4\n"}, Case{"-3", "thread 0 has reads 4\n"},
                        Case{"3",
                             "thread 0 has reads 2\nthread 1 has reads 2\n"
                             "thread 2 has reads 0\n"},
                        Case{"6",
                             "thread 0 has reads 1\nthread 1 has reads 1\n"
                             "thread 2 has reads 1\nthread 3 has reads 1\n"
                             "thread 4 has reads 0\nthread 5 has reads 0\n"}}) {
    TempDir out;
    RunResult r = tandora({"-f", "samples.txt", "-o", out.path().string(), "-t", c.t});
    ASSERT_EQ(r.status, 0) << c.t << r.err;
    EXPECT_TRUE(r.out.starts_with("read Fastq file\nSearch SSRs\n" + c.slices + "Join 3 results\n"))
        << c.t << "\n"
        << r.out;
    // The table must not depend on how the reads were divided among threads.
    EXPECT_EQ(read_file(out / "seqStat.txt"), read_file(data_dir + "/seqStat.expected")) << c.t;
  }
}

TEST(TandoraCli, SearchScoresAndTheirClamps) {
  // scores.fq holds two reads whose imperfect repeats are found only with milder scores.
  struct Case {
    // Appended after the required options; an empty list shows the result with the default scores.
    std::vector<std::string> options;
    // The number expected in the "Join" message, which sums up the hits of the search.
    int hits;
  };
  // Match scores below 1 and penalties above -1 are accepted and give the same count as the
  // defaults. The pair 2 and -4 has the same ratio as the defaults 1 and -2, yet finds both reads,
  // so the size of the scores matters and not just their ratio.
  const std::vector<Case> cases = {
      {{}, 0},
      {{"-m", "0"}, 0},
      {{"-m", "-4"}, 0},
      {{"-n", "0"}, 0},
      {{"-n", "5"}, 0},
      {{"-m", "2", "-n", "-4"}, 2},
      {{"-m", "3", "-m", "2", "-n", "-4"}, 2},  // the last occurrence wins
  };
  for (const Case& c : cases) {
    TempDir out;
    std::vector<std::string> args = {"-f", "scores_samples.txt", "-o", out.path().string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = tandora(args);
    EXPECT_EQ(r.status, 0) << testing::PrintToString(c.options) << r.err;
    // The word before the number and the one after it are part of the search text, so an expected
    // 2 cannot match inside 12 or 20.
    EXPECT_NE(r.out.find("Join " + std::to_string(c.hits) + " results\n"), std::string::npos)
        << testing::PrintToString(c.options) << r.out;
  }
}

TEST(TandoraCli, NoSsrWritesHeaderOnlyTables) {
  TempDir out;
  // Tables of an earlier run must not survive a run without SSRs.
  test_support::write_file(out / "Depth.txt", "stale\n");
  test_support::write_file(out / "Genotype.txt", "stale\n");
  RunResult r = tandora({"-f", "nossr_samples.txt", "-o", out.path().string(), "-t", "2"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "read Fastq file\nSearch SSRs\nthread 0 has reads 1\nthread 1 has reads 1\n"
            "Join 0 results\n");
  // Just the end is compared, because two threads report their progress before it and may finish
  // in either order.
  EXPECT_TRUE(r.err.ends_with("No SSR\n")) << r.err;
  EXPECT_EQ(files_in(out), (std::vector<std::string>{"Depth.txt", "Genotype.txt", "seqStat.txt"}));
  // Identical sequences share one row under one read name: the counts 2 and 1 stand for three
  // reads, while the search above was given two. Each row, like the header, ends in a tab.
  EXPECT_EQ(read_file(out / "seqStat.txt"),
            "ID\tSEQ\tOnly\t\nn1\tGATCCTGAAGTTGGCATTCAGC\t2\t\nn3\tACGTTGCAACGT\t1\t\n");
  // The exact header also proves that the stale line was replaced and not appended to.
  EXPECT_EQ(read_file(out / "Depth.txt"), "stack_id\tmotif\tRepeats\ttotal_counts\tOnly\n");
  EXPECT_EQ(read_file(out / "Genotype.txt"), "stack\tsamples\tallel1\tallele2\n");
}

TEST(TandoraCli, BadCommandLinesFailBeforeAnyOutput) {
  struct Case {
    std::vector<std::string> options;
    // The complete stderr. Bad option values give one line without the usage text, while a stray
    // argument adds it.
    std::string message;
  };
  // Number parsing must use up the whole text, so "3x" and "1e9" fail as whole numbers. Size is
  // checked before clamping: -m -3000000000 is an error although -m -4 is accepted. For -n,
  // 2147484 x 1000 = 2147484000 exceeds 2^31 - 1 = 2147483647, while 2147483 x 1000 still fits.
  // With two bad values the first one is reported.
  const std::vector<Case> cases = {
      {{"-d", "abc"}, "invalid value \"abc\" for option -d: not a whole number\n"},
      {{"-t", "abc"}, "invalid value \"abc\" for option -t: not a whole number\n"},
      {{"-t", ""}, "invalid value \"\" for option -t: not a whole number\n"},
      {{"-g", "1e9"}, "invalid value \"1e9\" for option -g: not a whole number\n"},
      {{"-m", "3x"}, "invalid value \"3x\" for option -m: not a whole number\n"},
      {{"-n", "-2.5"}, "invalid value \"-2.5\" for option -n: not a whole number\n"},
      {{"-s", "abc"}, "invalid value \"abc\" for option -s: not a number\n"},
      {{"-s", "0.9x"}, "invalid value \"0.9x\" for option -s: not a number\n"},
      {{"-d", "99999999999"}, "invalid value \"99999999999\" for option -d: too large\n"},
      {{"-m", "-3000000000"}, "invalid value \"-3000000000\" for option -m: too large\n"},
      {{"-s", "1e999"}, "invalid value \"1e999\" for option -s: too large\n"},
      // The scan adds the penalty times 1000 to a score, and the match score once per base.
      {{"-n", "-2147484"}, "invalid value \"-2147484\" for option -n: too large\n"},
      {{"-d", "x", "-t", "y"}, "invalid value \"x\" for option -d: not a whole number\n"},
      {{"-x"}, std::string(TANDORA_BIN) + ": invalid option -- 'x'\n"},
      {{"--depth", "5"}, std::string(TANDORA_BIN) + ": unrecognized option '--depth'\n"},
      {{"--model=yes"},
       std::string(TANDORA_BIN) + ": option '--model' doesn't allow an argument\n"},
      // A value missing at the end of the line must not leave the default in its place.
      {{"-d"}, std::string(TANDORA_BIN) + ": option requires an argument -- 'd'\n"},
      {{"--model", "--min-quality"},
       std::string(TANDORA_BIN) + ": option '--min-quality' requires an argument\n"},
      {{"extra"}, "unexpected argument \"extra\"\n" + usage},
  };
  for (const Case& c : cases) {
    TempDir out;
    // The input and output here are usable, so the added options are the sole cause of each
    // failure.
    std::vector<std::string> args = {"-f", "nossr_samples.txt", "-o", out.path().string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = tandora(args);
    EXPECT_EQ(r.status, 1) << testing::PrintToString(c.options);
    EXPECT_EQ(r.err, c.message) << testing::PrintToString(c.options);
    // Not even "read Fastq file" is printed, so the command line is judged before loading starts.
    EXPECT_EQ(r.out, "") << testing::PrintToString(c.options);
    EXPECT_TRUE(files_in(out).empty()) << testing::PrintToString(c.options);
  }
  // "?" is the help only when it stands alone.
  RunResult stray = tandora({"?", "x"});
  EXPECT_EQ(stray.status, 1);
  EXPECT_EQ(stray.err, "unexpected argument \"?\"\n" + usage);
  // Help wins over every problem of the command line.
  RunResult help = tandora({"-x", "-d", "abc", "-h", "extra"});
  EXPECT_EQ(help.status, 0);
  // The unknown option and the bad number stand before -h, so parsing must go on past a problem
  // before reporting it.
  EXPECT_EQ(help.out, usage);
  EXPECT_EQ(help.err, "");
}

TEST(TandoraCli, MatchScoreTooLargeForTheReads) {
  // -m may reach half of the largest penalty, 2147483 / 2: 1073741 x 2000 <= 2^31 - 1 <
  // 1073741 x 2001, so a read of 2001 bases is too long for it and one of 2000 is not.
  for (const std::size_t length : {std::size_t{2001}, std::size_t{2000}}) {
    TempDir out;
    std::string seq;
    while (seq.size() < length) seq += "GATCCTGAAGTTGGCATTCAGC";
    // The 22-base unit is repeated 91 times to 2002 bases for both lengths, then cut to exactly
    // 2001 or 2000.
    seq.resize(length);
    // The quality string is as long as the sequence; otherwise the record would be dropped as
    // malformed and the length check would not be reached.
    test_support::write_file(out / "long.fq",
                             "@n1\n" + seq + "\n+\n" + std::string(length, 'I') + "\n");
    test_support::write_file(out / "list.txt", "Only " + (out / "long.fq") + "\n");
    RunResult r = tandora(
        {"-f", out / "list.txt", "-o", out.path().string(), "-m", "1073741", "-n", "-2147483"});
    if (length == 2001) {
      EXPECT_EQ(r.status, 1);
      // The message quotes the read length, so this check needs the loaded reads and cannot be
      // made while the options are parsed.
      EXPECT_EQ(r.err,
                "invalid value \"1073741\" for option -m: too large for reads of 2001 bases\n");
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
    }
  }
}

TEST(TandoraCli, BadSampleInputsStopBeforeAnyOutput) {
  struct Case {
    std::string list;
    std::string message;
  };
  // In turn: a file that does not exist, a file that is not FASTQ, a repeated read ID, a file
  // without one well-formed record, and a list without a usable line. The last two print a count
  // or warning first and then the error that ends the run.
  for (const Case& c :
       {Case{"missing_samples.txt",
             "Can not Read fastq file for sample S2: no_such_file.fq: No such file or directory\n"},
        Case{"fasta_samples.txt", "the Fastq File is incorrected: fasta.fq\n"},
        Case{"dup_samples.txt", "ID duplicated in Fastq File, program will exit: dup.fq\nd1\n"},
        Case{"damaged_samples.txt",
             "1 improperly formatted entries in Fastq File: damaged.fq\n"
             "No well-formed record in Fastq File: damaged.fq\n"},
        Case{"no_samples.txt",
             "warning: filelist no_samples.txt line 1 skipped: 1 fields instead of a sample "
             "name and a FASTQ path\n"
             "No sample in filelist: no_samples.txt (each line needs a sample name and a FASTQ "
             "path)\n"}}) {
    TempDir out;
    RunResult r = tandora({"-f", c.list, "-o", out.path().string()});
    EXPECT_EQ(r.status, 1) << c.list;
    EXPECT_EQ(r.err, c.message) << c.list;
    // Unlike a bad command line, these problems appear after loading has begun, so its progress
    // line is present but that of the search is not.
    EXPECT_EQ(r.out, "read Fastq file\n") << c.list;
    EXPECT_TRUE(files_in(out).empty()) << c.list;
  }
}

TEST(TandoraCli, ADamagedRecordIsTheOnlyReadLost) {
  // 50 records with distinct sequences; the run on a file with one damaged record writes the
  // seqStat.txt of the file without it, and says how many records it skipped in which file.
  auto record = [](int i) {
    std::string seq;
    // Writes i in base 4, lowest digit first, padded with A to six bases: 10 gives digits 2, 2, 0
    // and so "GGAAAA". Distinct numbers below 4096 give distinct sequences, so a lost read is a
    // missing row and not just a lower count.
    for (int k = i; seq.size() < 6; k /= 4) seq += "ACGT"[k % 4];
    seq += "GATTACAGATTACA";
    // Six plus 14 bases make 20, which the quality line must match for the record to count as well
    // formed.
    return std::vector<std::string>{"@r" + std::to_string(i), seq, "+", std::string(20, 'I')};
  };
  struct Case {
    const char* why;
    int damaged;
    // A plain function pointer is enough because the lambdas below capture nothing. It edits the
    // four lines of one record in place.
    void (*damage)(std::vector<std::string>& lines);
  };
  // Three cases damage record 10, in the middle, so the reader has to find the start of record 11
  // again. The cut needs record 49, the last one, since there the file must end before the quality
  // line.
  const Case cases[] = {
      {"separator line missing", 10, [](auto& l) { l.erase(l.begin() + 2); }},
      {"quality 10 characters short", 10, [](auto& l) { l[3].resize(10); }},
      {"a plus inside the sequence line", 10, [](auto& l) { l[1][7] = '+'; }},
      {"cut by the end of the file", 49, [](auto& l) { l.resize(3); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string damaged;
    std::string intact;
    for (int i = 0; i < 50; ++i) {
      std::vector<std::string> lines = record(i);
      std::string text;
      if (i == c.damaged) c.damage(lines);
      for (const std::string& line : lines) text += line + "\n";
      damaged += text;
      // The damaged record is left out of the reference file altogether, not written in repaired
      // form.
      if (i != c.damaged) intact += text;
    }
    test_support::write_file(dir / "damaged.fq", damaged);
    test_support::write_file(dir / "intact.fq", intact);
    for (const char* name : {"damaged", "intact"}) {
      // Both lists use the sample name S, so the table headers agree and the two tables can be
      // compared directly.
      test_support::write_file(dir / (std::string(name) + ".txt"),
                               std::string("S\t") + dir / (std::string(name) + ".fq") + "\n");
      fs::create_directory(dir / name);
    }
    RunResult r = tandora({"-f", dir / "damaged.txt", "-o", dir / "damaged"});
    RunResult reference = tandora({"-f", dir / "intact.txt", "-o", dir / "intact"});
    EXPECT_EQ(r.status, 0) << c.why << r.err;
    // The count of skipped records comes first; after it stderr must equal that of the reference
    // run, so the damage causes no further message.
    EXPECT_EQ(r.err, "1 improperly formatted entries in Fastq File: " + (dir / "damaged.fq") +
                         "\n" + reference.err)
        << c.why;
    EXPECT_EQ(r.out, reference.out) << c.why;
    EXPECT_EQ(read_file(dir / "damaged/seqStat.txt"), read_file(dir / "intact/seqStat.txt"))
        << c.why;
  }
}

TEST(TandoraCli, TablesThatCannotBeCreatedGoToStandardOutputAndFailTheRun) {
  // The output "directory" is a readable file: the check passes, no table can be created.
  TempDir out;
  const std::string not_a_dir = out / "plain_file";
  test_support::write_file(not_a_dir, "");
  RunResult r = tandora({"-f", "nossr_samples.txt", "-o", not_a_dir});
  EXPECT_EQ(r.status, 1);
  // The contents of seqStat.txt appear between the loading and search messages, which is the point
  // in the run where that table is written. The other two follow once the search is over.
  EXPECT_EQ(r.out,
            "read Fastq file\nID\tSEQ\tOnly\t\nn1\tGATCCTGAAGTTGGCATTCAGC\t2\t\n"
            "n3\tACGTTGCAACGT\t1\t\nSearch SSRs\nthread 0 has reads 2\nJoin 0 results\n"
            "stack_id\tmotif\tRepeats\ttotal_counts\tOnly\nstack\tsamples\tallel1\tallele2\n");
  EXPECT_EQ(r.err, "Can not create output file for Function OutputReadDepth: " + not_a_dir +
                       "/seqStat.txt: Not a directory\nCreating thread 0\n"
                       "thread 0 finished, 0 results\nNo SSR\n"
                       "Can not output to file " +
                       not_a_dir +
                       "/Depth.txt, results will dump to stdout: Not a directory\n"
                       "Can not create output file, the results will output to stdout: " +
                       not_a_dir + "/Genotype.txt: Not a directory\n");

  // One table blocked by a directory of its name: the others are written, the run fails.
  TempDir blocked;
  // A directory cannot be opened for writing, which blocks this one table while its neighbours in
  // the same folder can still be created.
  fs::create_directory(blocked / "Genotype.txt");
  RunResult one = tandora({"-f", "samples.txt", "-o", blocked.path().string()});
  EXPECT_EQ(one.status, 1);
  EXPECT_NE(one.err.find("Can not create output file, the results will output to stdout: " +
                         (blocked / "Genotype.txt") + ": Is a directory\n"),
            std::string::npos)
      << one.err;
  // Just the header follows the last progress line, because the fixture yields no stack to call
  // genotypes for.
  EXPECT_TRUE(one.out.ends_with("clean stack 0\nstack\tsamples\tallel1\tallele2\n")) << one.out;
  EXPECT_EQ(read_file(blocked / "seqStat.txt"), read_file(data_dir + "/seqStat.expected"));
}

// Writes a gzip FASTQ file holding one read whose sequence line has `bases` bases, compressed
// piece by piece so that the test itself stays small.
void write_huge_read(const std::string& path, std::size_t bases) {
  // Mode "wb1" asks zlib for its fastest compression, which is ample for a line of one repeated
  // letter.
  gzFile out = gzopen(path.c_str(), "wb1");
  // A fatal assertion returns from the function it stands in, which is why this helper returns
  // void.
  ASSERT_NE(out, nullptr);
  gzputs(out, "@huge\n");
  const std::string piece(1 << 20, 'A');
  for (std::size_t left = bases; left > 0;) {
    // The last piece may be shorter than 1 MiB; taking the minimum also keeps the subtraction
    // below from wrapping around zero.
    const std::size_t n = std::min(left, piece.size());
    ASSERT_EQ(gzwrite(out, piece.data(), static_cast<unsigned>(n)), static_cast<int>(n));
    left -= n;
  }
  // Closing flushes what zlib still holds. The sequence line is left without a newline, separator
  // or quality, so a reader meets the full line before it can judge the record.
  gzclose(out);
}

TEST(TandoraCli, OutOfMemoryIsOneMessageNamingTheFile) {
#if defined(__SANITIZE_ADDRESS__)
  // The skip has to come before the large file is built and the limited run is started.
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
  TempDir dir;
  const std::string fq = dir / "huge.fq.gz";
  // This is 419430400 bases, against a limit of 262144 KiB, or 268435456 bytes. The file on disk
  // stays small because it is compressed.
  write_huge_read(fq, std::size_t{400} << 20);
  test_support::write_file(dir / "list.txt", "S\t" + fq + "\n");
  // 256 MB of address space cannot hold a line of 400 MB.
  RunResult r = test_support::run({"/bin/sh", "-c", "ulimit -v 262144 && exec \"$0\" \"$@\"",
                                   TANDORA_BIN, "-f", dir / "list.txt", "-o", dir.path().string()});
  // The shell sets the limit and then replaces itself by exec, with the binary as $0 and the
  // remaining arguments as $@, so this is the program's own status: an orderly exit and not death
  // by a signal.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "out of memory while loading " + fq + "\n");
  EXPECT_EQ(r.out, "read Fastq file\n");
  // The folder serves for input and output alike, so the two input files are expected and no table
  // may stand beside them.
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"huge.fq.gz", "list.txt"}));
}

TEST(TandoraCli, ReadOnlyOutputFolderFailsTheRun) {
  // Permissions do not bind the superuser: it runs the program as "nobody" instead.
  std::vector<std::string> as_user;
  // Decides whether the command gets a setpriv prefix; for an ordinary user that prefix stays
  // empty and the program is run directly.
  const bool root = geteuid() == 0;
  if (root) {
    const char* setpriv = "/usr/bin/setpriv";
    if (access(setpriv, X_OK) != 0) GTEST_SKIP() << "no setpriv to run as another user";
    // User and group are both changed and the extra groups dropped, so that no remaining
    // membership can grant access to the folder.
    as_user = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  TempDir out;
  if (root) {
    // The folder must belong to the user the program runs as; otherwise the owner permissions set
    // below would not be the ones applied to it.
    ASSERT_EQ(chown(out.path().c_str(), 65534, 65534), 0);
  }
  // Reading and entering stay allowed, so the check of -o passes and the failure comes later, when
  // each table is created.
  fs::permissions(out.path(), fs::perms::owner_read | fs::perms::owner_exec);
  std::vector<std::string> args = as_user;
  args.insert(args.end(), {TANDORA_BIN, "-f", "nossr_samples.txt", "-o", out.path().string()});
  RunResult r = test_support::run(args, data_dir);
  // Write permission is restored straight after the run and before the expectations, so that a
  // failed check does not leave a locked folder.
  fs::permissions(out.path(), fs::perms::owner_all);
  EXPECT_EQ(r.status, 1);
  // Every table goes to standard output after a message naming its file and the reason.
  EXPECT_EQ(r.out,
            "read Fastq file\nID\tSEQ\tOnly\t\nn1\tGATCCTGAAGTTGGCATTCAGC\t2\t\n"
            "n3\tACGTTGCAACGT\t1\t\nSearch SSRs\nthread 0 has reads 2\nJoin 0 results\n"
            "stack_id\tmotif\tRepeats\ttotal_counts\tOnly\nstack\tsamples\tallel1\tallele2\n");
  EXPECT_EQ(r.err,
            "Can not create output file for Function OutputReadDepth: " + (out / "seqStat.txt") +
                ": Permission denied\nCreating thread 0\nthread 0 finished, 0 results\n"
                "No SSR\nCan not output to file " +
                (out / "Depth.txt") +
                ", results will dump to stdout: Permission denied\n"
                "Can not create output file, the results will output to stdout: " +
                (out / "Genotype.txt") + ": Permission denied\n");
  EXPECT_TRUE(files_in(out).empty());
}

TEST(TandoraCli, FullDiskFailsNamingTheFile) {
  // A file size limit of 512 bytes: the write fails as on a full disk.
  TempDir out;
  RunResult r =
      test_support::run({"/bin/sh", "-c", "ulimit -f 1 && exec \"$0\" \"$@\"", TANDORA_BIN, "-f",
                         "samples.txt", "-o", out.path().string(), "-d", "5"},
                        std::string(TEST_DATA_DIR) + "/tandora_e2e");
  EXPECT_EQ(r.status, 1);
  // Writing past the limit raises SIGXFSZ, which by default kills the process. Getting status 1
  // and this message therefore requires that the program does not leave the signal at its default.
  EXPECT_EQ(r.err, "Can not write output file " + (out / "seqStat.txt") + ": File too large\n");
  // The run ends at the first table, before the search starts: a table that was opened but cannot
  // be written is fatal at once.
  EXPECT_EQ(r.out, "read Fastq file\n");
}

TEST(TandoraCli, SeqStatWriteErrorFails) {
  TempDir out;
  // /dev/full opens normally and then fails each write with "No space left on device", so the link
  // tests the write and not the creation of the table.
  fs::create_symlink("/dev/full", out / "seqStat.txt");
  RunResult r = tandora({"-f", "samples.txt", "-o", out.path().string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(out / "seqStat.txt"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  // A failed write stops the run here, whereas a table that cannot be created is sent to standard
  // output and the run goes on to the search.
  EXPECT_EQ(r.out.find("Search SSRs"), std::string::npos) << r.out;
}

TEST(TandoraCli, LostStandardOutputFails) {
  TempDir out;
  // Covers the short path that prints just the help and a full run whose progress messages are
  // lost although its tables can be written.
  const std::vector<std::vector<std::string>> runs = {
      {"-h"}, {"-f", "samples.txt", "-o", out.path().string()}};
  for (const auto& args : runs) {
    // The shell redirects standard output before exec, so the program inherits /dev/full and the
    // output captured by the test plays no part.
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", TANDORA_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r = test_support::run(argv, data_dir);
    EXPECT_EQ(r.status, 1) << testing::PrintToString(args);
    // The full run writes its progress to stderr first, so the message is required at the end and
    // not as the whole text.
    EXPECT_TRUE(r.err.ends_with("Can not write standard output: No space left on device\n"))
        << testing::PrintToString(args) << r.err;
  }
}

TEST(TandoraCli, LongOutputPathIsKeptWhole) {
  TempDir out;
  fs::path deep = out.path();
  // Six folders named by 120 letters each, "a" to "f", add 726 characters with their separators,
  // while each single name stays below the usual limit of 255.
  for (int i = 0; i < 6; ++i) deep /= std::string(120, static_cast<char>('a' + i));
  fs::create_directories(deep);
  // Guards the premise of the test: with a shorter path, a cut-off buffer in the program could go
  // unnoticed.
  ASSERT_GT(deep.string().size(), 700u);
  RunResult r = tandora({"-f", "samples.txt", "-o", deep.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // Read back through the full path, so a table written under a shortened one would be missing
  // here.
  EXPECT_EQ(read_file((deep / "seqStat.txt").string()), read_file(data_dir + "/seqStat.expected"));
}

}  // namespace

// The index, primer and sample tables: token-stream reading, the header rule of index files,
// names kept whole, sequences taken as upper case, and what makes a table unusable (an error)
// or suspect (a warning).
#include "demultiplexer/tables.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "demultiplexer/table_checks.h"
#include "sortaplex_run.h"
#include "test_support.h"

namespace {

using demultiplexer::parse_index_table;
using demultiplexer::parse_primer_table;
using demultiplexer::parse_sample_table;
using demultiplexer::read_index_table;
using demultiplexer::read_primer_table;
using demultiplexer::read_sample_table;
using demultiplexer::TableError;
using demultiplexer::TableWarnings;
using test_support::TempDir;
using test_support::write_file;

// Feeds table texts to the index, primer and sample parsers and compares the parsed rows, the
// collected warnings or the message of the thrown TableError. The read_ functions are run on
// files, where warnings go to a console and an unusable table exits with status 1, and the program
// itself is run with one input table swapped. The row helpers flatten an entry into one string
// such as "F01=ACGT", so that a single expectation covers a list's content, length and order.
std::vector<std::string> index_rows(const IndexList& list) {
  std::vector<std::string> rows;
  for (const Index& i : list) rows.push_back(i.index_name + "=" + i.index_seq);
  return rows;
}

// The forward primer stands before the comma, so a parser that swapped the two primers would give
// a different string.
std::vector<std::string> locus_rows(const LocusList& list) {
  std::vector<std::string> rows;
  for (const Locus& l : list)
    rows.push_back(l.locus_name + "=" + l.forward_primer + "," + l.reverse_primer);
  return rows;
}

// The parts after the equals sign are index names as the sample table wrote them, not sequences.
std::vector<std::string> sample_rows(const SampleList& list) {
  std::vector<std::string> rows;
  for (const Sample& s : list)
    rows.push_back(s.sample_name + "=" + s.forward_index + "," + s.reverse_index);
  return rows;
}

// Known index names for parse_sample_table. With them it can tell that "F02--R01" is the file name
// of an index pair and that "F9" or "R09" names no index; empty lists in their place switch the
// unknown-name warning off.
const IndexList forward_table{{"F01", "ACGTACGT"}, {"F02", "TGCATGCA"}};
const IndexList reverse_table{{"R01", "AAGGCCTT"}, {"R02", "CCAATTGG"}};

// Tokens are taken two at a time whatever the line breaks, and a pair named "ID" or "id" is
// dropped even in mid-table: "F01 ACGT ID x F02 CCCC" gives F01 and F02. The mixed-case "Id" does
// not count as a header and is an error in the test of unusable tables.
TEST(IndexTable, TokenGroupsWithTheIdHeaderRule) {
  // In the last text the CR before the line break counts as a blank, so "acgtn" comes out as ACGTN
  // without a stray character. Its second index shows that nucleotide codes beyond A, C, G and T
  // are accepted.
  const struct {
    const char* content;
    std::vector<std::string> expected;
  } cases[] = {
      {"ID\tSequence\nF01\tACGTACGT\nF02\tTGCATGCA\n", {"F01=ACGTACGT", "F02=TGCATGCA"}},
      {"id seq\nF01 ACGT\n", {"F01=ACGT"}},
      {"F01\nACGT F02\tTTTT\n\n  F03 GGGG", {"F01=ACGT", "F02=TTTT", "F03=GGGG"}},
      {"F01 ACGT ID x F02 CCCC", {"F01=ACGT", "F02=CCCC"}},
      {"F01 acgtn\r\nF02 RYSWKMBDHVNU\n", {"F01=ACGTN", "F02=RYSWKMBDHVNU"}},
  };
  for (const auto& c : cases) {
    TableWarnings warnings;
    EXPECT_EQ(index_rows(parse_index_table(c.content, "index.txt", warnings)), c.expected)
        << c.content;
    EXPECT_EQ(warnings, TableWarnings{}) << c.content;
  }
}

// Three tokens make an entry wherever the lines break: "GTGT" on a line of its own completes L3,
// and the line "R01 S2 F02 R02" first ends S1 and then gives the whole of S2.
TEST(PrimerAndSampleTables, TripletsInFileOrderWithoutHeaderHandling) {
  TableWarnings warnings;
  EXPECT_EQ(locus_rows(parse_primer_table("L1 AAAA CCCC\nL2\tgggg\ttttt\nL3 ACAC\nGTGT\n",
                                          "primers.txt", warnings)),
            (std::vector<std::string>{"L1=AAAA,CCCC", "L2=GGGG,TTTT", "L3=ACAC,GTGT"}));
  // An entry may span lines; a header line of a sample table is a sample like any other.
  EXPECT_EQ(sample_rows(parse_sample_table("Sample Fwd Rev\nS1 F01\nR01 S2 F02 R02\n",
                                           "samples.txt", IndexList{}, IndexList{}, warnings)),
            (std::vector<std::string>{"Sample=Fwd,Rev", "S1=F01,R01", "S2=F02,R02"}));
  // No warning comes for the names Fwd and Rev because the sample parser was given empty index
  // tables; with filled ones it would report them as unknown.
  EXPECT_EQ(warnings, TableWarnings{});
}

// One text serves as locus and as sample, since both are three tokens. The extra C makes the third
// token 1001 characters long and unlike the second, so taking the second in its place would fail.
TEST(Tables, LongTokensAreKeptWhole) {
  const std::string name(300, 'n');
  const std::string seq(1000, 'A');
  const std::string text = name + " " + seq + " " + seq + "C\n";
  TableWarnings warnings;
  // On an empty list at() throws, which fails the test, where operator[] would be undefined
  // behaviour.
  EXPECT_EQ(parse_index_table(name + " " + seq, "t.txt", warnings).at(0).index_seq, seq);
  LocusList loci = parse_primer_table(text, "t.txt", warnings);
  EXPECT_EQ(loci.at(0).locus_name, name);
  EXPECT_EQ(loci.at(0).reverse_primer, seq + "C");
  SampleList samples = parse_sample_table(text, "t.txt", IndexList{}, IndexList{}, warnings);
  EXPECT_EQ(samples.at(0).sample_name, name);
  EXPECT_EQ(samples.at(0).reverse_index, seq + "C");
}

// Whichever table it is, the message names the file, the line and the offending token.
TEST(Tables, UnusableTablesAreErrorsThatNameTheLineAndToken) {
  using Parse = std::function<void(const std::string&)>;
  // The three lambdas write into this one list by reference. Its content is not checked here,
  // because the cases look at the thrown message.
  TableWarnings warnings;
  const Parse index = [&](const std::string& text) { parse_index_table(text, "t.txt", warnings); };
  const Parse primer = [&](const std::string& text) {
    parse_primer_table(text, "t.txt", warnings);
  };
  // The sample parser needs filled index tables here: the name "F02--R01" is refused because F02
  // and R01 are both known indexes.
  const Parse sample = [&](const std::string& text) {
    parse_sample_table(text, "t.txt", forward_table, reverse_table, warnings);
  };
  const struct {
    const char* name;
    Parse parse;
    // A std::string and not a char pointer, because one case holds a NUL: its literal is passed
    // with its length, 14, as a string built from the pointer alone would end after "L".
    std::string content;
    // The beginning of the expected message. The check compares this many characters, so a case
    // may stop early once the table, line and token are named.
    std::string message;
  } cases[] = {
      {"primer line missing a column shifts the rest", primer,
       "L1 AAAA CCCC\nL2 GGGG\nL3 ACGT TTTT\n",
       "invalid reverse primer \"L3\" of locus \"L2\" in t.txt, line 3: not a nucleotide"},
      {"primer table header", primer, "Locus Forward Reverse\nL1 AAAA CCCC\n",
       "invalid forward primer \"Forward\" of locus \"Locus\" in t.txt, line 1"},
      {"digit in a primer", primer, "L1 AAAA\nCC1C\n",
       "invalid reverse primer \"CC1C\" of locus \"L1\" in t.txt, line 2"},
      {"index table header other than ID", index, "Name Sequence\nF01 ACGT\n",
       "invalid sequence \"Sequence\" of index \"Name\" in t.txt, line 1"},
      {"index table with mixed-case Id header", index, "Id Sequence\r\nF01 ACGT\r\n",
       "invalid sequence \"Sequence\" of index \"Id\" in t.txt, line 1"},
      {"index line missing its sequence", index, "F01 ACGT\nF02\nF03 TTTT\n",
       "invalid sequence \"F03\" of index \"F02\" in t.txt, line 3"},
      {"gap sign in an index", index, "F01 AC-GT\n",
       "invalid sequence \"AC-GT\" of index \"F01\" in t.txt, line 1"},
      {"no locus at all", primer, " \n", "t.txt: no locus in the primer table"},
      {"locus named like the summary", primer, "L1 AAAA CCCC\nAssigned_Summary.txt AAAA CCCC\n",
       "invalid locus name \"Assigned_Summary.txt\" in t.txt, line 2: the name is taken by a "
       "file of the output folder itself"},
      {"locus named like the pairs without locus", primer, "loci_unassigned.R1.fastq AAAA CCCC\n",
       "invalid locus name \"loci_unassigned.R1.fastq\" in t.txt, line 1"},
      {"locus named like the run-in-progress mark", primer,
       "L1 AAAA CCCC\n.sortaplex_run_in_progress AAAA CCCC\n",
       "invalid locus name \".sortaplex_run_in_progress\" in t.txt, line 2"},
      {"reserved names are taken in any case", primer, "LOCI_UNASSIGNED AAAA CCCC\n",
       "invalid locus name \"LOCI_UNASSIGNED\" in t.txt, line 1"},
      {"sample named like the pairs without both indexes", sample,
       "S1 F01 R01\nunassigned F02 R02\n",
       "invalid sample name \"unassigned\" in t.txt, line 2: the name is taken by the files of "
       "the pairs without both indexes"},
      {"sample named like an unconfigured index pair", sample, "S1 F01 R01\nF02--R01 F01 R02\n",
       "invalid sample name \"F02--R01\" in t.txt, line 2: the name is taken by the files of the "
       "pairs with indexes \"F02\" and \"R01\", for which no sample is configured"},
      {"index-pair shape in another case", sample, "f02--r01 F01 R02\n",
       "invalid sample name \"f02--r01\" in t.txt, line 1"},
      {"control character in a sample name", sample, std::string("S1 F01 R01\nS\x01x F02 R02\n"),
       "invalid sample name \"S\\x01x\" in t.txt, line 2: a name that becomes a file or "
       "directory name may not hold control characters"},
      {"NUL in a locus name", primer, std::string("L\0b AAAA CCCC\n", 14),
       "invalid locus name \"L\\x00b\" in t.txt, line 1"},
      {"control character in an index name", index, "F\x7f ACGT\n",
       "invalid index name \"F\\x7F\" in t.txt, line 1"},
      {"non-breaking space in a locus name", primer,
       "SSR\xC2\xA0"
       "01 AAAA CCCC\n",
       "invalid locus name \"SSR\xC2\xA0"
       "01\" in t.txt, line 1: a name may not hold a space or "
       "invisible character other than the ASCII blanks"},
      {"zero-width space in a sample name", sample, "S1\xE2\x80\x8B F01 R01\n",
       "invalid sample name \"S1\xE2\x80\x8B\" in t.txt, line 1: a name may not hold"},
      {"ideographic space in an index name", index, "F1\xE3\x80\x80 ACGT\n",
       "invalid index name \"F1\xE3\x80\x80\" in t.txt, line 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.parse(c.content);
      // Reached when the parser returns without throwing, which would otherwise let the case pass
      // unseen.
      ADD_FAILURE() << "accepted";
    } catch (const TableError& error) {
      // The what() text is a C string, so a raw NUL from a name would cut it short. The expected
      // messages hold control characters as escapes instead, such as \x00 for the NUL in a locus
      // name.
      EXPECT_EQ(std::string(error.what()).substr(0, c.message.size()), c.message) << error.what();
    }
  }
}

// A sample named after its own index pair, or after indexes of which one is unknown, takes no
// other pairs' files.
TEST(Tables, IndexPairShapedSampleNamesThatCollideWithNothing) {
  TableWarnings warnings;
  // The counterpart is "F02--R01 F01 R02" among the unusable tables, whose name belongs to an
  // index pair other than its own. Here "F01--R01" names the very pair it is configured for, and
  // neither A nor B is in the index tables.
  const SampleList samples =
      parse_sample_table("F01--R01 F01 R01\nF02--R02 F02 R02\nA--B F01 R02\n", "t.txt",
                         forward_table, reverse_table, warnings);
  EXPECT_EQ(samples.size(), 3u);
  EXPECT_EQ(warnings, TableWarnings{});
}

// A suspect table is still parsed to its end without an exception. The warnings must equal the
// expected list, order included, so a surplus warning fails the case just as a missing one does.
TEST(Tables, SuspectTablesGiveWarnings) {
  using Parse = std::function<void(const std::string&, TableWarnings&)>;
  const Parse index = [](const std::string& text, TableWarnings& w) {
    parse_index_table(text, "t.txt", w);
  };
  const Parse primer = [](const std::string& text, TableWarnings& w) {
    parse_primer_table(text, "t.txt", w);
  };
  const Parse sample = [](const std::string& text, TableWarnings& w) {
    parse_sample_table(text, "t.txt", forward_table, reverse_table, w);
  };
  // With the filled tables "S1 F01 R09" would give a warning about R09; with empty ones the same
  // kind of line gives none.
  const Parse sample_without_indexes = [](const std::string& text, TableWarnings& w) {
    parse_sample_table(text, "t.txt", IndexList{}, IndexList{}, w);
  };
  const struct {
    const char* name;
    Parse parse;
    std::string content;
    TableWarnings expected;
  } cases[] = {
      {"empty index table",
       index,
       "ID Sequence\n",
       {"t.txt: no index in the table; no pair can be assigned to a sample"}},
      {"trailing lone token of an index table",
       index,
       "F01 ACGT\nF02\n",
       {"t.txt, line 2: incomplete last entry \"F02\" ignored (an index is a name and a "
        "sequence)"}},
      {"index name used twice",
       index,
       "F01 ACGT\nF02 TTTT\nF01 GGGG\n",
       {"t.txt, line 3: index name \"F01\" is used again (first on line 1)"}},
      {"index sequence used twice, in any case",
       index,
       "F01 ACGT\nF02 acgt\n",
       {"t.txt, line 2: index \"F02\" has the sequence of the index on line 1"}},
      {"trailing incomplete locus",
       primer,
       "L1 AAAA CCCC\nL2 GGGG\n",
       {"t.txt, line 2: incomplete last entry \"L2\" \"GGGG\" ignored (a locus is a name, a "
        "forward and a reverse primer)"}},
      {"locus name used twice",
       primer,
       "L1 AAAA CCCC\nL1 GGGG TTTT\n",
       {"t.txt, line 2: locus name \"L1\" is used again (first on line 1); both loci write into "
        "one directory"}},
      {"primers used twice",
       primer,
       "L1 AAAA CCCC\nL2 AAAA CCCC\n",
       {"t.txt, line 2: locus \"L2\" has the primers of the locus on line 1"}},
      {"empty sample table",
       sample,
       "",
       {"t.txt: no sample in the table; pairs with both indexes go to files named after their "
        "index pair"}},
      {"trailing incomplete sample",
       sample,
       "S1 F01 R01\nS2 F02\n",
       {"t.txt, line 2: incomplete last entry \"S2\" \"F02\" ignored (a sample is a name, a "
        "forward and a reverse index name)"}},
      {"unknown indexes",
       sample,
       "S1 F01 R09\nS2 F9 R01\n",
       {"t.txt, line 1: sample \"S1\" names reverse index \"R09\", which the reverse index "
        "table does not hold; the sample gets no pairs",
        "t.txt, line 2: sample \"S2\" names forward index \"F9\", which the forward index "
        "table does not hold; the sample gets no pairs"}},
      {"empty index tables are not searched for the names",
       sample_without_indexes,
       "S1 F01 R09\n",
       {}},
      {"two samples with one index pair",
       sample,
       "S1 F01 R01\nS2 F02 R01\nS3 F01 R01\n",
       {"t.txt, line 3: sample \"S3\" has the index pair of the sample on line 1, which takes "
        "all its pairs"}},
      {"sample name used twice",
       sample,
       "S1 F01 R01\nS1 F02 R02\n",
       {"t.txt, line 2: sample name \"S1\" is used again (first on line 1); the pairs of both "
        "index pairs share its files"}},
      {"a repeated line warns once",
       sample,
       "S1 F01 R01\nS1 F01 R01\n",
       {"t.txt, line 2: sample \"S1\" has the index pair of the sample on line 1, which takes "
        "all its pairs"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so that warnings of an earlier table cannot enter the comparison.
    TableWarnings warnings;
    c.parse(c.content, warnings);
    EXPECT_EQ(warnings, c.expected);
  }
}

// The readers on files: warnings on the console's standard error, an unusable table ends the
// program.
TEST(Tables, ReadersPrintTheWarnings) {
  TempDir dir;
  write_file(dir / "t.txt", "F01 ACGT\nF02\n");
  toolkit::CapturingConsole console;
  // The complete entry F01 is returned although the lone F02 behind it is dropped with a warning.
  EXPECT_EQ(read_index_table(dir / "t.txt", console).size(), 1u);
  // The reader puts "warning: " before the parser's text and a line break after it; the text
  // itself begins with the path the reader was given, not with a bare file name.
  EXPECT_EQ(console.err_text(),
            "warning: " + (dir / "t.txt") +
                ", line 2: incomplete last entry \"F02\" ignored (an index is a name and a "
                "sequence)\n");
}

using TablesDeathTest = testing::Test;

// A slash in a name, or the name "." or "..", is refused in index, primer and sample tables alike.
// EXPECT_EXIT runs the reader in a child process, so the exit status can be checked and the loop
// goes on.
TEST_F(TablesDeathTest, NamesThatCannotBePathsEndTheProgram) {
  // EXPECT_EXIT matches its pattern against the child's standard error, so the readers need the
  // console that really writes there; a capturing console would keep the text from it.
  toolkit::Console& console = toolkit::standard_console();
  TempDir dir;
  const std::string path = dir / "t.txt";
  const struct {
    std::function<void()> read;
    const char* content;
  } cases[] = {
      {[&] { read_index_table(path, console); }, "F01 ACGT\nF/2 ACGT\n"},
      {[&] { read_index_table(path, console); }, "ID Sequence\n.. ACGT\n"},
      {[&] { read_primer_table(path, console); }, ". AAAA CCCC\n"},
      {[&] { read_primer_table(path, console); }, "a/b AAAA CCCC\n"},
      {[&] { read_sample_table(path, {}, {}, console); }, "S1 F01 R01\n/ F01 R02\n"},
      {[&] { read_sample_table(path, {}, {}, console); }, ".. F01 R01\n"},
  };
  for (const auto& c : cases) {
    // The readers capture this one path, so the content has to be in place before the child
    // process starts to read it.
    write_file(path, c.content);
    // The first gap in the pattern takes "index", "locus" or "sample", so one pattern fits the
    // messages of the three readers.
    EXPECT_EXIT(c.read(), testing::ExitedWithCode(1), "invalid .* name .* in .*t\\.txt")
        << c.content;
  }
  // Index names in the sample file only refer to the index tables; they are not paths.
  write_file(path, "S1 F/01 ..\n");
  // This call runs in the test process itself, so a refusal would end the whole test program and
  // not just fail one expectation.
  EXPECT_EQ(read_sample_table(path, {}, {}, console).at(0).forward_index, "F/01");
  // Names that merely contain dots are fine.
  write_file(path, "...  AAAA CCCC\n.x AAAA CCCG\n");
  // The second locus has the reverse primer CCCG and not CCCC, so the table does not also draw the
  // warning about loci with equal primers.
  EXPECT_EQ(read_primer_table(path, console).size(), 2u);
}

// L2 has one primer, so "L3" from the next line is read as its reverse primer. The pattern's
// anchors ask that the message opens the standard error output, with no "warning: " before it, and
// that the output ends in a line break.
TEST_F(TablesDeathTest, UnusableTableEndsTheProgramWithItsMessage) {
  toolkit::Console& console = toolkit::standard_console();
  TempDir dir;
  write_file(dir / "t.txt", "L1 AAAA CCCC\nL2 GG\nL3 CC TT\n");
  EXPECT_EXIT(read_primer_table(dir / "t.txt", console), testing::ExitedWithCode(1),
              "^invalid reverse primer \"L3\" of locus \"L2\" in .*t\\.txt, line 3: .*\n$");
}

// The fixed messages go to standard output; here it is joined to standard error so that the
// death test sees both.
TEST_F(TablesDeathTest, UnreadableFileEndsTheProgram) {
  toolkit::Console& console = toolkit::standard_console();
  // Makes descriptor 1 a copy of descriptor 2. It is called inside the EXPECT_EXIT statement, so
  // the change stays in the child process and the test program keeps its own standard output.
  auto both_streams = [] { dup2(2, 1); };
  // The comma operator joins the streams before the reader runs. The outer parentheses are needed,
  // as the macro would otherwise take the comma for the end of its first argument.
  EXPECT_EXIT(
      (both_streams(), read_index_table("/nonexistent/index.txt", console)),
      testing::ExitedWithCode(1),
      "/nonexistent/index.txt: No such file or directory\ncan not read forwrad index file\n");
  EXPECT_EXIT((both_streams(), read_primer_table("/nonexistent/primers.txt", console)),
              testing::ExitedWithCode(1),
              "/nonexistent/primers.txt: .*\ncannot read sample config file\n");
  EXPECT_EXIT((both_streams(), read_sample_table("/nonexistent/samples.txt", {}, {}, console)),
              testing::ExitedWithCode(1),
              "/nonexistent/samples.txt: .*\ncannot read sample config file\n");
}

// Sortaplex on the crafted run with one table made unusable: status 1 with the table's message,
// and nothing in the output folder, not even the run-in-progress mark, so that the run with
// the table put right goes into the same folder as into a new one.
TEST(SortaplexTables, AnUnusableTableStopsTheRunBeforeAnythingIsWritten) {
  using sortaplex_run::Inputs;
  TempDir in;
  // One output folder serves all the cases and the good run after them, so that run starts in the
  // very folder the refused runs were pointed at.
  TempDir out;
  const std::string primers = "L1 GCTTAGCAGTCCATGACTGA TCAGGTACCTAGGCATCGAT\n";
  const struct {
    const char* name;
    // A pointer to member that picks which table path of Inputs the case replaces; the other paths
    // keep their default values.
    std::string Inputs::*table;
    // The case with a NUL gives its literal's length: 2 for the name, 2 blanks, two primers of 20
    // and the line break make 45. Without it the text would end at the NUL.
    std::string content;
    std::string message;  // after the table's path
  } cases[] = {
      {"primer line missing a column", &Inputs::primers,
       primers + "L2 CGATTGCAACGTGGATCCAT\nL3 TTGACCATGCGTACGATGCA GGCATCCAGTTAGCACTGAA\n",
       ", line 3: not a nucleotide sequence"},
      {"forward index table with a header other than ID", &Inputs::forward,
       "Name Sequence\nF01 AACCGGTT\n", ", line 1: not a nucleotide sequence"},
      {"locus named like the summary", &Inputs::primers,
       primers + "assigned_summary.txt CGATTGCAACGTGGATCCAT AGTCCGATGGCTTAACGTCA\n",
       ", line 2: the name is taken by a file of the output folder itself"},
      {"NUL byte in a locus name", &Inputs::primers,
       primers + std::string("L\0 CGATTGCAACGTGGATCCAT AGTCCGATGGCTTAACGTCA\n", 45),
       ", line 2: a name that becomes a file or directory name may not hold control characters"},
      {"sample named like the pairs without both indexes", &Inputs::samples,
       "S1 F01 R01\nUnassigned F02 R01\n",
       ", line 2: the name is taken by the files of the pairs without both indexes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Inputs inputs;
    inputs.*(c.table) = in / "table.txt";
    write_file(in / "table.txt", c.content);
    const auto result = test_support::run(sortaplex_run::arguments(inputs, out.path().string()));
    EXPECT_EQ(result.status, 1);
    // Looks for the end of the message, from " in " and the table's path onwards, and leaves the
    // part that quotes the name or token to the parser tests.
    EXPECT_NE(result.err.find(" in " + (in / "table.txt") + c.message), std::string::npos)
        << result.err;
    // is_empty also counts entries whose names begin with a dot, so a leftover
    // .sortaplex_run_in_progress would fail here.
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));
  }
  // With the default inputs the run must end with the crafted run's own status and give the
  // expected tree, which shows that the refused runs left nothing that changes a later one.
  const auto result = test_support::run(sortaplex_run::arguments(Inputs{}, out.path().string()));
  EXPECT_EQ(result.status, sortaplex_run::crafted_run_status) << result.err;
  sortaplex_run::expect_same_tree(out.path().string(), sortaplex_run::data("expected_plain"));
}

// A table of 400 MB in one token (a sparse file of zero bytes) cannot be held in 256 MB of
// address space: one message naming the table, status 1, nothing written, whichever table it is.
TEST(SortaplexTables, OutOfMemoryIsOneMessageNamingTheTable) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
  using sortaplex_run::Inputs;
  TempDir in;
  const std::string huge = in / "huge.txt";
  // resize_file needs an existing file, so an empty one is made first.
  write_file(huge, "");
  // 400 << 20 is 419,430,400 bytes. Growing the file this way leaves a hole that reads as zero
  // bytes, so next to no disk space is needed.
  std::filesystem::resize_file(huge, std::uintmax_t{400} << 20);
  for (std::string Inputs::*table :
       {&Inputs::forward, &Inputs::reverse, &Inputs::samples, &Inputs::primers}) {
    Inputs inputs;
    inputs.*table = huge;
    // A new folder for each table, so the check for emptiness speaks for that run alone.
    TempDir out;
    // The shell's ulimit -v counts in KiB, so 262144 is 256 MiB, well below the file's size. The
    // first argument after the script becomes $0, the program, and the others "$@"; exec puts the
    // program in the shell's place, so the limit applies to it and its exit status is the one
    // returned.
    std::vector<std::string> args = {"/bin/sh", "-c", "ulimit -v 262144 && exec \"$0\" \"$@\""};
    for (const std::string& arg : sortaplex_run::arguments(inputs, out.path().string()))
      args.push_back(arg);
    const auto result = test_support::run(args);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("out of memory while reading " + huge + "\n"), std::string::npos)
        << result.err;
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));
  }
}

}  // namespace

// Letters and punctuation beyond ASCII are names like any other; only blanks are refused.
TEST(Tables, NonAsciiLettersAndDashesInNames) {
  TableWarnings warnings;
  // The bytes C3 A4 are the letter ä in UTF-8 and E2 80 93 an en dash. The dash shares its first
  // two bytes with the zero-width space E2 80 8B, which is refused, so a check must look at the
  // whole character. The literal is split before "2" because a hex escape would take that digit as
  // its own.
  EXPECT_EQ(locus_rows(parse_primer_table("L\xC3\xA4 AAAA CCCC\nL\xE2\x80\x93"
                                          "2 GGGG TTTT\n",
                                          "t.txt", warnings)),
            (std::vector<std::string>{"L\xC3\xA4=AAAA,CCCC",
                                      "L\xE2\x80\x93"
                                      "2=GGGG,TTTT"}));
}

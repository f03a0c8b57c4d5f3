/*
 * Checks that FastqReader returns the same records as the older four-call protocol on sound input,
 * and that on damaged input it drops just the broken records and counts them. Records are
 * generated from fixed seeds, turned into text with a chosen line ending and wrapping, and read
 * back from memory or from a gzip file. The damaged texts are built record by record, so that the
 * expected survivors are known. Opening errors, the id rules and the warning text have tests of
 * their own.
 */
#include "toolkit/fastq_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"
#include "toolkit/console.h"
#include "toolkit/text.h"

namespace {

using toolkit::FastqReader;
using toolkit::FastqRecord;
using toolkit::InputStream;

// Leaves out the id of FastqRecord, so that results of the reader and of the protocol compare with
// ==. GoogleTest finds PrintTo by its name and uses it to show records in failure messages.
struct Record {
  std::string header, seq, qual;
  bool operator==(const Record&) const = default;
  friend void PrintTo(const Record& r, std::ostream* os) {
    *os << r.header << " | " << r.seq << " | " << r.qual;
  }
};

// Drains the reader. One FastqRecord is reused for all calls, so its strings are copied out before
// the next call overwrites them.
std::vector<Record> read_all(FastqReader& reader) {
  std::vector<Record> out;
  FastqRecord r;
  while (reader.next(r)) {
    EXPECT_EQ(r.seq.size(), r.qual.size()) << r.header;
    out.push_back({r.header, r.seq, r.qual});
  }
  return out;
}

std::vector<Record> read_bytes(const std::string& bytes, std::uint64_t* damaged = nullptr) {
  FastqReader reader(InputStream::from_bytes(bytes, "reads.fastq"), toolkit::id_up_to_space);
  std::vector<Record> out = read_all(reader);
  // Asked for after the last record, so that the count covers the whole input.
  if (damaged) *damaged = reader.damaged();
  return out;
}

// The four-call protocol, as both programs read well-formed files before the reader existed.
std::vector<Record> read_by_protocol(const std::string& bytes) {
  auto in = InputStream::from_bytes(bytes, "reads.fastq");
  std::vector<Record> out;
  std::string header, seq, separator, qual;
  // The order of the calls matters: get_seq stops in front of the "+", fgetline then takes that
  // line, and the length of seq tells get_seq_qual how much to read. Line breaks after the quality
  // are consumed too, so eof holds after the last record and no empty one is added.
  while (!in->eof()) {
    toolkit::fgetline(*in, header);
    toolkit::get_seq(*in, seq);
    toolkit::fgetline(*in, separator);
    toolkit::get_seq_qual(*in, static_cast<int>(seq.size()), qual);
    out.push_back({header, seq, qual});
  }
  return out;
}

// Records with quality lines that start with "@" and hold "+", as real Phred+33 lines do.
std::vector<Record> make_records(std::size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Record> records;
  for (std::size_t k = 0; k < count; ++k) {
    Record r;
    r.header = "@read" + std::to_string(k) + " 1:N:0:" + std::to_string(rng() % 100);
    std::size_t length = 20 + rng() % 40;
    for (std::size_t i = 0; i < length; ++i) r.seq.push_back("ACGTN"[rng() % 5]);
    // Gives '!' to 'J', a range that includes both '+' and '@'.
    for (std::size_t i = 0; i < length; ++i) r.qual.push_back(static_cast<char>('!' + rng() % 42));
    if (k % 3 == 0) r.qual[0] = '@';
    records.push_back(r);
  }
  return records;
}

// Wraps every `wrap` characters (0: no wrapping) and ends lines with `eol`.
std::string format(const std::vector<Record>& records, const std::string& eol, std::size_t wrap,
                   const std::string& between = "") {
  // Cuts 20 characters with a wrap of 7 into lines of 7, 7 and 6. A wrap of 0 needs its own
  // branch, since the loop would never advance.
  auto wrapped = [&](const std::string& s) {
    if (wrap == 0) return s + eol;
    std::string out;
    for (std::size_t at = 0; at < s.size(); at += wrap) out += s.substr(at, wrap) + eol;
    return out;
  };
  std::string text;
  for (const Record& r : records)
    text += r.header + eol + wrapped(r.seq) + "+" + eol + wrapped(r.qual) + between;
  return text;
}

TEST(FastqReader, GivesTheProtocolsRecordsOnWellFormedInput) {
  struct Case {
    const char* name;
    std::string eol;
    std::size_t wrap;
    std::string between;
  } cases[] = {
      {"LF", "\n", 0, ""},
      {"CR", "\r", 0, ""},
      {"CR LF", "\r\n", 0, ""},
      {"LF CR", "\n\r", 0, ""},
      {"wrapped", "\n", 7, ""},
      {"wrapped CR LF", "\r\n", 13, ""},
      {"empty lines", "\n", 0, "\n\n"},
  };
  const std::vector<Record> records = make_records(200, 3);
  for (const Case& c : cases) {
    std::string text = format(records, c.eol, c.wrap, c.between);
    // Starts at 1, so that the check for 0 also shows that the count was written.
    std::uint64_t damaged = 1;
    EXPECT_EQ(read_bytes(text, &damaged), records) << c.name;
    EXPECT_EQ(read_by_protocol(text), records) << c.name;
    EXPECT_EQ(damaged, 0u) << c.name;
  }
}

TEST(FastqReader, AgreesWithTheProtocolOnRandomWrapping) {
  // Wrapped quality lines that start with "@" look like headers; the reader must keep them.
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    std::vector<Record> records = make_records(1 + rng() % 8, rng());
    for (Record& r : records)
      for (std::size_t k = 0; k < r.qual.size(); k += 1 + rng() % 5)
        if (rng() % 2) r.qual[k] = '@';
    // Lines of 1 to 9 characters, so a "@" or "+" from the quality often begins a line and can
    // even stand alone on it.
    std::string text = format(records, rng() % 2 ? "\n" : "\r\n", 1 + rng() % 9);
    ASSERT_EQ(read_bytes(text), read_by_protocol(text)) << text;
  }
}

TEST(FastqReader, ReadsGzipFilesOfManyMembers) {
  const std::vector<Record> records = make_records(500, 5);
  test_support::TempDir dir;
  test_support::write_gzip(dir / "reads.fastq.gz", format(records, "\n", 0), 4);
  FastqReader::Opened opened = FastqReader::open(dir / "reads.fastq.gz", toolkit::id_up_to_space);
  ASSERT_TRUE(opened);
  EXPECT_EQ(read_all(*opened.reader), records);
}

TEST(FastqReader, ReportsAFileThatCannotBeOpened) {
  test_support::TempDir dir;
  // The temporary directory is new and empty, so opening fails with ENOENT, and the result
  // converts to false.
  FastqReader::Opened opened = FastqReader::open(dir / "missing.fastq", toolkit::id_up_to_space);
  EXPECT_FALSE(opened);
  EXPECT_EQ(opened.error, ENOENT);
}

// Each kind of damage to one record of 50 loses that record only.
TEST(FastqReader, SkipsOnlyTheDamagedRecord) {
  // Sequences have at least 20 characters, so the cuts at 8, 10 and 16 below stay inside the
  // strings and substr does not throw.
  const std::vector<Record> records = make_records(50, 9);
  struct Case {
    const char* name;
    std::size_t damaged_record;
    std::string (*damage)(std::string header, std::string seq, std::string qual);
  } cases[] = {
      {"no + line", 10,
       [](std::string h, std::string s, std::string q) { return h + "\n" + s + "\n" + q + "\n"; }},
      {"quality 10 characters short", 10,
       [](std::string h, std::string s, std::string q) {
         return h + "\n" + s + "\n+\n" + q.substr(10) + "\n";
       }},
      {"quality too long", 10,
       [](std::string h, std::string s, std::string q) {
         // Four characters too many: the record must be dropped, not shortened to fit.
         return h + "\n" + s + "\n+\n" + q + "IIII\n";
       }},
      {"+ inside a sequence line", 10,
       [](std::string h, std::string s, std::string q) {
         // get_seq stops at a "+" even within a line, so the sequence would seem to end after 8
         // bases.
         return h + "\n" + s.substr(0, 8) + "+" + s.substr(8) + "\n+\n" + q + "\n";
       }},
      {"header without @", 10,
       [](std::string h, std::string s, std::string q) {
         return h.substr(1) + "\n" + s + "\n+\n" + q + "\n";
       }},
      {"quality starting with @ and short", 12,
       [](std::string h, std::string s, std::string q) {
         // The "@" stands in for the first 10 characters, which leaves the quality 9 short and its
         // line looking like a header.
         return h + "\n" + s + "\n+\n@" + q.substr(10) + "\n";
       }},
      {"no sequence line nor + line", 10,
       [](std::string h, std::string, std::string q) { return h + "\n" + q + "\n"; }},
      {"short quality then a header of the missing length", 10,
       [](std::string h, std::string s, std::string q) {
         // Counting characters alone would take the next header as the rest of the quality and
         // then lose a sound record.
         return h + "\n" + s + "\n+\n" + q.substr(16) + "\n";  // the next header has 16
       }},
      {"first record damaged", 0,
       [](std::string h, std::string s, std::string q) {
         // No sound record comes before this one, so the reader has to find its footing from the
         // start of the input.
         return h + "\n" + s + "\n+\n" + q.substr(3) + "\n";
       }},
      {"cut by the end of the file", 49,
       [](std::string h, std::string s, std::string q) {
         // Record 49 is the last, so the input ends in the middle of its quality, without a line
         // break.
         return h + "\n" + s + "\n+\n" + q.substr(0, q.size() / 2);
       }},
      {"cut inside the sequence", 49,
       [](std::string h, std::string s, std::string) { return h + "\n" + s.substr(0, 5); }},
  };
  for (const Case& c : cases) {
    std::string text;
    std::vector<Record> expected;
    for (std::size_t k = 0; k < records.size(); ++k) {
      const Record& r = records[k];
      if (k == c.damaged_record) {
        text += c.damage(r.header, r.seq, r.qual);
      } else {
        text += r.header + "\n" + r.seq + "\n+\n" + r.qual + "\n";
        // The damaged record is left out here, so its neighbours must come back unchanged and in
        // order.
        expected.push_back(r);
      }
    }
    std::uint64_t damaged = 0;
    EXPECT_EQ(read_bytes(text, &damaged), expected) << c.name;
    // Exactly 1: leftover lines of the broken record must not count as further damaged records.
    EXPECT_EQ(damaged, 1u) << c.name;
  }
}

TEST(FastqReader, CountsEveryRecordOfADamagedStretch) {
  const std::vector<Record> records = make_records(20, 4);
  std::string text;
  for (std::size_t k = 0; k < records.size(); ++k) {
    const Record& r = records[k];
    // Records 5, 6 and 7 lack their "+" lines.
    text += r.header + "\n" + r.seq + "\n" + (k >= 5 && k <= 7 ? "" : "+\n") + r.qual + "\n";
  }
  // Three broken neighbours count as three, not as one stretch, and 20 - 3 = 17 records remain.
  std::uint64_t damaged = 0;
  EXPECT_EQ(read_bytes(text, &damaged).size(), 17u);
  EXPECT_EQ(damaged, 3u);
}

TEST(FastqReader, TakesTheIdByItsRule) {
  // The first rule keeps the "@" and ends at a space, so a tab stays in the id. The second drops
  // the "@" and ends at a tab as well; a bare "@" gives an empty id but still a record.
  struct Case {
    std::string header;
    toolkit::IdRule rule;
    std::string id;
  } cases[] = {
      {"@r1 1:N:0", toolkit::id_up_to_space, "@r1"},
      {"@r1\tx y", toolkit::id_up_to_space, "@r1\tx"},
      {"@r1", toolkit::id_up_to_space, "@r1"},
      {"@r1 1:N:0", toolkit::id_after_at_up_to_blank, "r1"},
      {"@r1\tx y", toolkit::id_after_at_up_to_blank, "r1"},
      {"@", toolkit::id_after_at_up_to_blank, ""},
  };
  for (const Case& c : cases) {
    FastqReader reader(InputStream::from_bytes(c.header + "\nAC\n+\nII\n", "x"), c.rule);
    FastqRecord record;
    ASSERT_TRUE(reader.next(record));
    EXPECT_EQ(record.id, c.id) << c.header;
    EXPECT_EQ(record.header, c.header);
  }
}

TEST(FastqReader, WarnsWithTheFileName) {
  // Record "@a" has two bases but one quality character, so it is damaged, while "@b" is sound.
  FastqReader reader(InputStream::from_bytes("@a\nAC\n+\nI\n@b\nAC\n+\nII\n", "R1.fastq"),
                     toolkit::id_up_to_space);
  FastqRecord record;
  // The count grows while reading, so the input is read to its end before the warning is asked
  // for.
  while (reader.next(record)) {
  }
  toolkit::CapturingConsole console;
  reader.warn_damaged(console);
  EXPECT_EQ(console.err_text(), "R1.fastq: 1 damaged FASTQ records skipped\n");
  EXPECT_EQ(console.out_text(), "");
}

}  // namespace

// The demultiplexed FASTQ tree: one directory per locus, one R1/R2 file pair per locus and
// sample (or index pair), and the files of the pairs left without a locus or an index.
#pragma once

#include <cstddef>
#include <string>

#include "demultiplexer/records.h"
#include "toolkit/console.h"
#include "toolkit/output_file.h"

namespace demultiplexer {

// Output files are opened refusing a symbolic link at their path.
inline constexpr toolkit::OutputFile::Links output_links = toolkit::OutputFile::Links::Refuse;

// The path of a pair's two files without their ".R1.fastq" / ".R2.fastq" endings, by the
// layout above, into `stem`.
void output_stem(const ReadPair& pair, const std::string& out_dir, std::string& stem);
// The two files' paths; gzip output adds ".gz".
std::string r1_path(const std::string& stem, bool gzip = false);
std::string r2_path(const std::string& stem, bool gzip = false);

// One read as a FASTQ record: the pair's ID line, the kept sequence, "+" and the kept quality.
void write_record(toolkit::OutputFile& out, const std::string& id, const ReadText& read);

// The records a pair adds to its R1 and its R2 file, appended to `out` one after the other;
// returns the length of the first. With `uniform`, an RF pair's reads are exchanged and a pair
// without an orientation (no locus) adds nothing. With `single_end` only the R1 record is added,
// and with `uniform` an RF read (one that starts at the reverse primer) adds nothing either.
std::size_t append_pair_records(const ReadPair& pair, bool uniform, std::string& out,
                                bool single_end = false);

// The first use of a pair's two files: each is opened as an append would (created when
// missing) and closed again, R1 and R2 alike even when one fails. A symbolic link at a file, or
// at its locus directory, is refused.
struct FilePairOpen {
  bool opened = false;  // both files
  bool created[2] = {false, false};
  bool existed = false;     // one of them was there before
  std::string failed_path;  // the first that could not be opened
  int error = 0;            // and why
};
// Without `with_r2` (single-end) only the R1 file is opened; with `gzip` the files are named
// ".fastq.gz".
FilePairOpen open_file_pair(const std::string& stem, const std::string& out_dir,
                            bool with_r2 = true, bool gzip = false);

// "Can not create output file <path>: <system error>" on standard error.
void report_create_failure(const FilePairOpen& open, toolkit::Console& console);
// The warning that a run appends to files of an earlier one in `out_dir`.
void warn_appending(const std::string& out_dir, toolkit::Console& console);

// Creates out_dir/L for every locus L (mode 0777 less the umask); failures, an existing
// directory included, are ignored.
void create_output_dir(const LocusList& loci, const std::string& out_dir);

// Appends every pair to the R1 and R2 files of its locus and sample, creating files that are
// missing. With `uniform`, a pair of orientation RF is written with its reads exchanged and a
// pair without a locus is not written (its files are still created). The files end up exactly
// as if each pair in turn had opened, appended to and closed its two files: when the files of a
// pair cannot be opened, "Can not create output file" is printed on standard error with the file
// and the system error, that pair and all later ones are left out, and false is returned. A
// warning names `out_dir` when the run appends to files that were there before. The files are
// written on up to `threads` threads (eight at most), each with at most two files open at a time.
bool write_pairs(const PairList& pairs, const std::string& out_dir, bool uniform, int threads,
                 toolkit::Console& console);

}  // namespace demultiplexer

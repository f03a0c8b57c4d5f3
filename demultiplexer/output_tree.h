// The demultiplexed FASTQ tree: one directory per locus, one R1/R2 file pair per locus and
// sample (or index pair), and the files of the pairs left without a locus or an index.
#pragma once

#include <string>

#include "output_file.h"
#include "records.h"

namespace demultiplexer {

// The path of a pair's two files without their ".R1.fastq" / ".R2.fastq" endings, by the
// layout above, into `stem`.
void output_stem(const PE_Read& pair, const std::string& out_dir, std::string& stem);
std::string r1_path(const std::string& stem);
std::string r2_path(const std::string& stem);

// One read as a FASTQ record: the pair's ID line, the kept sequence, "+" and the kept quality.
void write_record(OutputFile& out, const std::string& id, const ReadText& read);

// Opens `path` as an append would (creating it when missing) and closes it again; `created`
// tells whether this call made the file.
bool touch(const std::string& path, bool& created);

// Creates out_dir/L for every locus L (mode 0777 less the umask); failures, an existing
// directory included, are ignored.
void CreateOutputDir(const LocusList& loci, const std::string& out_dir);

// Appends every pair to the R1 and R2 files of its locus and sample, creating files that are
// missing. With `uniform`, a pair of orientation RF is written with its reads exchanged and a
// pair without a locus is not written (its files are still created). The files end up exactly
// as if each pair in turn had opened, appended to and closed its two files: when the files of a
// pair cannot be opened, "Can not create output file\n" is printed on standard error, that pair
// and all later ones are left out, and false is returned. The files are written on up to
// `threads` threads (eight at most), each with at most two files open at a time.
bool OutputReads(const PairList& pairs, const std::string& out_dir, bool uniform,
                 int threads = 1);

}  // namespace demultiplexer

// Loading of a paired-end run: R1 and R2 read in step into read pairs, in R1 file order.
#pragma once

#include <string>

#include "records.h"

// Reads the two FASTQ files (plain or gzip) one record from each at a time. A pair is kept
// when both records are well formed (header starting with "@", separator starting with "+")
// and their IDs (the header up to its first space) are equal; other pairs are dropped, a
// warning is printed for each pair whose IDs differ, and the number dropped is reported once on
// standard error. Loading stops at the end of the shorter file. An unreadable file ends the
// process with status 1.
PairList ReadsPEReads(const std::string& r1_path, const std::string& r2_path);
void free_reads(PairList& pairs);

// The forward and reverse index (barcode) tables, the primer table and the sample barcode
// configuration, with their checks.
//
// Each file is a stream of blank-separated tokens grouped into entries in file order. A table
// that cannot be used as it stands (a sequence that is not nucleotides, which is what a missing
// or shifted column gives; a name that cannot be an output file's name, or that is taken by
// one of the output's other files) is an error naming the file, the line and the token. What
// is usable but likely a mistake (an empty table, a trailing incomplete entry, a sample naming
// an unknown index, two samples with one index pair, a name used twice) is a warning.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "demultiplexer/records.h"
#include "toolkit/console.h"

namespace demultiplexer {

// Messages about usable tables that look wrong, one line each, without the "warning: " the
// readers print them with.
using TableWarnings = std::vector<std::string>;

// An index file: name and sequence per entry. An entry whose name is exactly "id" or "ID" is a
// header and is skipped. Sequences are taken as upper case.
IndexList parse_index_table(std::string_view text, const std::string& path,
                            TableWarnings& warnings);

// A primer file: locus name, forward primer and reverse primer per entry; no header.
// Primers are taken as upper case.
LocusList parse_primer_table(std::string_view text, const std::string& path,
                             TableWarnings& warnings);

// A sample file: sample name, forward index name and reverse index name per entry; no header.
// The index tables are those the names refer to.
SampleList parse_sample_table(std::string_view text, const std::string& path,
                              const IndexList& forward_indexes, const IndexList& reverse_indexes,
                              TableWarnings& warnings);

// The same on the file at `path` (plain or gzip): the warnings go to the console's standard
// error; an
// unreadable file, an unusable table or running out of memory ("out of memory while reading
// <path>") ends the process with status 1 and its message.
IndexList read_index_table(const std::string& path, toolkit::Console& console);
LocusList read_primer_table(const std::string& path, toolkit::Console& console);
SampleList read_sample_table(const std::string& path, const IndexList& forward_indexes,
                             const IndexList& reverse_indexes, toolkit::Console& console);

}  // namespace demultiplexer

// The forward and reverse index (barcode) tables, the primer table and the sample barcode
// configuration.
#pragma once

#include <string>

#include "records.h"

namespace demultiplexer {

// Reads an index file: name and sequence per entry, in file order. An entry whose name is
// exactly "id" or "ID" is a header and is skipped; a trailing lone token is ignored.
IndexList read_index_table(const std::string& path);

// Reads a primer file: locus name, forward primer and reverse primer per entry, in file order;
// a trailing incomplete entry is ignored. There is no header handling.
LocusList read_primer_table(const std::string& path);

// Reads a sample file: sample name, forward index name and reverse index name per entry, in
// file order; a trailing incomplete entry is ignored. There is no header handling.
SampleList read_sample_table(const std::string& path);

}  // namespace demultiplexer

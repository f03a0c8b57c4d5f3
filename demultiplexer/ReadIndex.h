// The forward and reverse index (barcode) tables.
#pragma once

#include <string>

#include "records.h"

// Reads an index file: name and sequence per entry, in file order. An entry whose name is
// exactly "id" or "ID" is a header and is skipped; a trailing lone token is ignored.
IndexList ReadIndex(const std::string& path);
void FreeIndex(IndexList& indexes);

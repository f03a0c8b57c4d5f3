// The primer table: one locus per entry.
#pragma once

#include <string>

#include "records.h"

// Reads a primer file: locus name, forward primer and reverse primer per entry, in file order;
// a trailing incomplete entry is ignored. There is no header handling.
LocusList ReadPrimer(const std::string& path);
void FreeLocus(LocusList& loci);

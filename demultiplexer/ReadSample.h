// The sample barcode configuration: one sample per pair of index names.
#pragma once

#include <string>

#include "records.h"

// Reads a sample file: sample name, forward index name and reverse index name per entry, in
// file order; a trailing incomplete entry is ignored. There is no header handling.
SampleList ReadSampleConfig(const std::string& path);
void FreeSample(SampleList& samples);

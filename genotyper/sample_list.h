// The sample list: one line per sample with its name and the path of its FASTQ file. The
// order of the lines is the order of the sample columns in every output table.
#pragma once

#include <string>
#include <vector>

#include "records.h"
#include "toolkit/console.h"
#include "toolkit/input_stream.h"

namespace genotyper {

// Reads the list; only lines of exactly two fields are samples, other lines that are not blank
// get a warning on the console, and so does a repeated sample name. Every sample's FASTQ file must
// be readable, so a missing file stops the run before any read is loaded; so does a list without
// any sample, and a name or path holding a NUL byte.
std::vector<Fq_File> ReadConfigFile(const std::string& path, toolkit::Console& console);
// The same on a list already opened; messages name the stream's path.
std::vector<Fq_File> read_sample_list(toolkit::InputStream& in, toolkit::Console& console);
// The sample names in list order.
std::vector<std::string> GetSampleName(const std::vector<Fq_File>& files);

}  // namespace genotyper

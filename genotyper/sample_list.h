// The sample list: one line per sample with its name and the path of its FASTQ file. The
// order of the lines is the order of the sample columns in every output table.
#pragma once

#include <string>
#include <vector>

#include "genotyper/records.h"
#include "toolkit/console.h"
#include "toolkit/input_stream.h"

namespace genotyper {

// Reads the list; only lines of exactly two fields are samples, other lines that are not blank
// get a warning on the console, and so does a repeated sample name. Every sample's FASTQ file must
// be readable, so a missing file stops the run before any read is loaded; so does a list without
// any sample, and a name or path holding a NUL byte.
//
// With `origins` (--origins) a line has three fields, `name path origin`, and the lines of one
// name are one sample read from their files in list order: the files come back with each
// sample's lines together, the samples in the order of their first lines. A name's repeated
// path stops the run (its reads would count twice); other lines get the warning above.
std::vector<SampleFile> load_sample_list(const std::string& path, toolkit::Console& console,
                                         bool origins = false);
// The same on a list already opened; messages name the stream's path.
std::vector<SampleFile> read_sample_list(toolkit::InputStream& in, toolkit::Console& console,
                                         bool origins = false);
// The sample names in list order.
std::vector<std::string> list_sample_names(const std::vector<SampleFile>& files);
// The names of the distinct samples, in order of first appearance: the columns with --origins.
std::vector<std::string> distinct_sample_names(const std::vector<SampleFile>& files);
// The origin labels by key (SampleFile::origin_key), in order of first appearance in the list.
std::vector<std::string> origin_labels(const std::vector<SampleFile>& files);

}  // namespace genotyper

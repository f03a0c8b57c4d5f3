/*
 * Turns a sample list and its FASTQ files into one catalogue of distinct sequences with a read
 * count per sample, then writes it as a tab-separated table. ReadConfigFile yields the name and
 * path pairs, GetUniqueRead loads each path through ReadFastQ and folds the reads into the
 * catalogue, and OutputReadDepth prints a row per sequence. Sample names tie the steps together:
 * they label the reads, key the depth counts and head the columns, so two list entries with the
 * same name share one count.
 */
#include "ReadFastQ.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>

#include <unistd.h>

#include "fatal.h"
#include "input_stream.h"
#include "lib.h"
#include "output_file.h"

std::vector<Fq_File> ReadConfigFile(const std::string& path, int& nsamples) {
  std::unique_ptr<InputStream> in = InputStream::open(path);
  if (!in) dief(1, "Can not read filelist: %s\n", path.c_str());
  std::vector<Fq_File> files;
  std::string line;
  std::vector<std::string> fields;
  while (!in->eof()) {
    fgetline(*in, line);
    // Only lines of exactly two fields, name and path, are samples.
    if (splitline(line, fields) != 2) continue;
    // Checked while the list is read, so an unreadable path is reported before any FASTQ file is
    // loaded.
    if (access(fields[1].c_str(), R_OK) != 0) {
      dief(1, "Can not Read fastq file for sample %s\n", fields[0].c_str());
    }
    ++nsamples;
    files.push_back(Fq_File{fields[0], fields[1]});
  }
  return files;
}

std::vector<std::string> GetSampleName(const std::vector<Fq_File>& files, int nsamples) {
  std::vector<std::string> names;
  names.reserve(nsamples > 0 ? static_cast<std::size_t>(nsamples) : 0);
  for (const Fq_File& file : files) {
    if (static_cast<int>(names.size()) == nsamples) break;
    names.push_back(file.name);
  }
  return names;
}

namespace {

// The read ID: the header after "@" up to the first space or tab.
std::string_view header_id(std::string_view header) {
  // Needs a non-empty header, since substr(1) throws on an empty one; the caller tests for the "@"
  // first. "@r1 x" gives "r1", and the view lasts only until header changes.
  std::string_view rest = header.substr(1);
  return rest.substr(0, rest.find_first_of(" \t"));
}

}  // namespace

SeqTable ReadFastQ(const std::string& path, const std::string& sample) {
  std::unique_ptr<InputStream> in = InputStream::open(path);
  if (!in) dief(1, "Can not read Fastq File: %s\n", path.c_str());
  // Looks at one byte and puts it back, so that the first header is still read whole; an empty
  // file fails here too.
  int first = in->get();
  if (first != '@') die(1, "the Fastq File is incorrected\n");
  in->unget(first);

  SeqTable reads;
  long malformed = 0;
  // Working strings reused from record to record.
  std::string header;
  std::string seq;
  std::string separator;
  std::string qual;
  while (!in->eof()) {
    fgetline(*in, header);
    GetSeq(*in, seq);
    fgetline(*in, separator);
    GetSeqQual(*in, static_cast<int>(seq.size()), qual);
    if (header.empty() || header[0] != '@' || separator.empty() || separator[0] != '+') {
      ++malformed;
      continue;
    }
    std::string_view id = header_id(header);
    if (reads.find(id)) {
      dief(1, "ID duplicated in Fastq File, program will exit\n%.*s\n",
           static_cast<int>(id.size()), id.data());
    }
    auto record = std::make_unique<Seq>();
    record->id = id;
    record->seq = seq;
    record->qual = qual;
    record->sample = sample;
    // Bound before the move, after which record may be null; the string lives inside the Seq,
    // which moving the pointer does not relocate.
    const std::string& key = record->id;
    reads.add(std::move(record), key.data(), key.size());
  }
  if (malformed > 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "%ld improperly formatted entries in Fastq File\n", malformed);
  }
  return reads;
}

void FreeSeq(SeqTable& reads) { reads.clear(); }

Catalogue GetUniqueRead(const std::vector<Fq_File>& files) {
  Catalogue catalogue;
  for (const Fq_File& file : files) {
    SeqTable reads = ReadFastQ(file.path, file.name);
    for (Seq& read : reads) {
      // Reads ACGT and ACGT in sample s1 and ACGT in s2 end as one entry with depths s1 = 2 and s2
      // = 1, under the ID of the first read.
      if (Uniq_Seq* entry = catalogue.find(read.seq)) {
        if (Sample_Depth* depth = entry->depth.find(read.sample)) {
          ++depth->count;
        } else {
          auto added = std::make_unique<Sample_Depth>();
          added->name = read.sample;
          added->count = 1;
          const std::string& key = added->name;
          entry->depth.add(std::move(added), key.data(), key.size());
        }
        continue;
      }
      auto entry = std::make_unique<Uniq_Seq>();
      entry->seq = std::move(read.seq);  // the read table is keyed by ID, not by sequence
      entry->id = read.id;
      auto depth = std::make_unique<Sample_Depth>();
      depth->name = read.sample;
      depth->count = 1;
      const std::string& depth_key = depth->name;
      entry->depth.add(std::move(depth), depth_key.data(), depth_key.size());
      const std::string& key = entry->seq;
      catalogue.add(std::move(entry), key.data(), key.size());
    }
    // One sample's reads in memory at a time.
    FreeSeq(reads);
  }
  return catalogue;
}

void OutputReadDepth(const Catalogue& catalogue, const std::vector<std::string>& sample_names,
                     int nsamples, const std::string& path) {
  std::unique_ptr<OutputFile> out = OutputFile::open(path);
  if (!out) {
    std::fflush(stdout);
    std::fputs("Can not create output file for Function OutputReadDepth\n", stderr);
    out = OutputFile::standard_output();
  }
  // A negative nsamples becomes 0 before the cast, which would otherwise turn it into a huge
  // unsigned value.
  const std::size_t columns =
      std::min(sample_names.size(), static_cast<std::size_t>(nsamples > 0 ? nsamples : 0));
  out->write("ID\tSEQ\t");
  for (std::size_t s = 0; s < columns; ++s) {
    out->write(sample_names[s]);
    out->put('\t');
  }
  out->put('\n');
  // A 64-bit integer needs at most 20 characters, so to_chars has room and its error code can be
  // ignored.
  char number[24];
  for (const Uniq_Seq& entry : catalogue) {
    out->write(entry.id);
    out->put('\t');
    out->write(entry.seq);
    out->put('\t');
    for (std::size_t s = 0; s < columns; ++s) {
      // A sample without this sequence has no depth record and prints 0; a count of 3 followed by
      // none gives 3, tab, 0, tab.
      const Sample_Depth* depth = entry.depth.find(sample_names[s]);
      auto [end, ec] = std::to_chars(number, number + sizeof number, depth ? depth->count : 0);
      (void)ec;
      out->write(std::string_view(number, static_cast<std::size_t>(end - number)));
      out->put('\t');
    }
    out->put('\n');
  }
  out->close();
}

void FreeUniq_Seq(Catalogue& catalogue) { catalogue.clear(); }

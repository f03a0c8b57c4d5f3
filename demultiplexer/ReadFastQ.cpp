#include "ReadFastQ.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "input_stream.h"
#include "lib.h"

namespace {

std::unique_ptr<InputStream> open_reads(const std::string& path) {
  std::unique_ptr<InputStream> in = InputStream::open(path);
  if (!in) {
    int error = errno;
    std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(error));
    std::puts("can not read FASTQ reads file");
    std::fflush(stdout);
    std::exit(1);
  }
  return in;
}

// One FASTQ record read with the toolkit's four-step protocol into reused strings.
struct RecordBuffers {
  std::string header;
  std::string seq;
  std::string separator;
  std::string qual;

  void read(InputStream& in) {
    fgetline(in, header);
    GetSeq(in, seq);
    fgetline(in, separator);
    GetSeqQual(in, static_cast<int>(seq.size()), qual);
  }
  bool well_formed() const {
    return !header.empty() && header[0] == '@' && !separator.empty() && separator[0] == '+';
  }
  // The header up to its first space; a tab belongs to the ID.
  std::string_view id() const {
    std::string_view h(header);
    return h.substr(0, h.find(' '));
  }
};

void warn_unpaired(std::string_view left, std::string_view right) {
  std::fputs("WARNING: read is not paired:\nleft: ", stdout);
  std::fwrite(left.data(), 1, left.size(), stdout);
  std::fputs("\nright: ", stdout);
  std::fwrite(right.data(), 1, right.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace

PairList ReadsPEReads(const std::string& r1_path, const std::string& r2_path) {
  std::unique_ptr<InputStream> r1_in = open_reads(r1_path);
  std::unique_ptr<InputStream> r2_in = open_reads(r2_path);
  PairList pairs;
  long long rejected = 0;
  RecordBuffers r1;
  RecordBuffers r2;
  while (!r1_in->eof() && !r2_in->eof()) {
    r1.read(*r1_in);
    r2.read(*r2_in);
    if (!r1.well_formed() || !r2.well_formed()) {
      ++rejected;
      continue;
    }
    std::string_view id = r1.id();
    if (id != r2.id()) {
      warn_unpaired(id, r2.id());
      ++rejected;
      continue;
    }
    // Exact-size copies: the working strings keep their capacity for the next record.
    PE_Read& pair = pairs.emplace_back();
    pair.read_id.assign(id);
    pair.r1.load(std::string(r1.seq), std::string(r1.qual));
    pair.r2.load(std::string(r2.seq), std::string(r2.qual));
  }
  if (rejected != 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "filter %lld improperly formatted entry in left reads\n", rejected);
  }
  return pairs;
}

void free_reads(PairList& pairs) { PairList().swap(pairs); }

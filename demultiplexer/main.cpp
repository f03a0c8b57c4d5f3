// Sortaplex: splits a paired-end amplicon run by locus and sample.
//
// Stages: index tables, read pairs, sample table, primer table, locus and sample assignment on
// worker threads, the output tree, the summary, release.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <string>

#include "OutputReads.h"
#include "ReadFastQ.h"
#include "output_file.h"
#include "records.h"
#include "summary.h"
#include "tables.h"
#include "threads.h"

namespace {

struct Settings {
  std::string forward_index_file;  // -f
  std::string reverse_index_file;  // -r
  std::string r1_file;             // -1
  std::string r2_file;             // -2
  std::string sample_file;         // -c
  std::string primer_file;         // -p
  std::string out_dir;             // -o
  std::string given_options;       // the letters of the options that appeared
  std::string similarity_text = "0.95";
  std::string gap_text = "1";
  std::string threads_text = "1";
  float min_similarity = 0.95f;
  int max_gap = 1;
  int threads = 1;
  bool uniform = false;
  bool help = false;

  bool given(char option) const { return given_options.find(option) != std::string::npos; }
};

void Usage() {
  std::fputs(
      "Sortaplex -f <forward index file> -r <reverse index file> -c <sample barcode config "
      "file> -p <PCR primer sequences file> -1 <left reads fastq file> -2 <right reads fastq "
      "file> -o <output dir> -s <minimum similarity of alignment, default is 0.95> -g <maximum "
      "gap in alignment, default is 1> [ -t <threads> -D ] -h \n"
      "-D option means output reads with uniform direction i.e. FR\n",
      stdout);
}

[[noreturn]] void reject_option(char option, const std::string& text, const char* rule) {
  std::fflush(stdout);
  std::fprintf(stderr, "invalid value \"%s\" for option -%c: %s\n", text.c_str(), option, rule);
  std::exit(1);
}

// Whole-text base-10 integer; false for empty text, trailing characters or overflow.
bool parse_int(const std::string& text, int& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE || v < std::numeric_limits<int>::min() ||
      v > std::numeric_limits<int>::max())
    return false;
  value = static_cast<int>(v);
  return true;
}

// Whole-text decimal real, read in double precision and narrowed to single precision.
bool parse_float(const std::string& text, float& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v)) return false;
  value = static_cast<float>(v);
  return true;
}

void check_option_values(Settings& s) {
  if (!parse_int(s.threads_text, s.threads) || s.threads < 1)
    reject_option('t', s.threads_text,
                  "the number of threads must be a whole number of at least 1");
  if (!parse_float(s.similarity_text, s.min_similarity) || !(s.min_similarity >= 0.0f) ||
      s.min_similarity > 1.0f)
    reject_option('s', s.similarity_text, "the minimum similarity must be a number from 0 to 1");
  if (!parse_int(s.gap_text, s.max_gap) || s.max_gap < 0)
    reject_option('g', s.gap_text, "the maximum gap must be a whole number of at least 0");
}

// A failed input check: the message, the usage text, status 1.
[[noreturn]] void input_check_failed() {
  std::puts("at least one file can not read or does not exist,please check");
  Usage();
  std::fflush(stdout);
  std::exit(1);
}

void check_inputs(const Settings& s) {
  const struct {
    char option;
    const std::string& path;
  } inputs[] = {
      {'f', s.forward_index_file}, {'r', s.reverse_index_file}, {'1', s.r1_file}, {'2', s.r2_file},
      {'c', s.sample_file},        {'p', s.primer_file}};
  for (const auto& input : inputs) {
    if (!s.given(input.option)) {
      std::fprintf(stderr, "option -%c is missing\n", input.option);
      input_check_failed();
    }
    if (access(input.path.c_str(), R_OK) != 0) {
      std::fprintf(stderr, "-%c %s: %s\n", input.option, input.path.c_str(), std::strerror(errno));
      input_check_failed();
    }
  }
  if (!s.given('o') || access(s.out_dir.c_str(), F_OK) != 0) {
    std::fflush(stdout);
    std::fputs("the output dir does not exist\n", stderr);
    Usage();
    std::fflush(stdout);
    std::exit(1);
  }
}

Settings parse_options(int argc, char** argv) {
  Settings s;
  int c;
  while ((c = getopt(argc, argv, "f:r:1:2:c:o:p:hs:g:t:D")) != -1) {
    switch (c) {
      case 'f': s.forward_index_file = optarg; break;
      case 'r': s.reverse_index_file = optarg; break;
      case '1': s.r1_file = optarg; break;
      case '2': s.r2_file = optarg; break;
      case 'c': s.sample_file = optarg; break;
      case 'o': s.out_dir = optarg; break;
      case 'p': s.primer_file = optarg; break;
      case 's': s.similarity_text = optarg; break;
      case 'g': s.gap_text = optarg; break;
      case 't': s.threads_text = optarg; break;
      case 'D': s.uniform = true; break;
      case 'h': s.help = true; break;
      default: std::exit(1);  // getopt has printed its diagnostic
    }
    s.given_options.push_back(static_cast<char>(c));
  }
  if (argc == 1 || (argc == 2 && std::strcmp(argv[1], "?") == 0)) s.help = true;
  return s;
}

float seconds_between(std::clock_t start, std::clock_t end) {
  return static_cast<float>(end - start) / 1000000;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings = parse_options(argc, argv);
  if (settings.help) {
    Usage();
    return 0;
  }
  check_option_values(settings);
  check_inputs(settings);

  IndexList forward_indexes = demultiplexer::read_index_table(settings.forward_index_file);
  IndexList reverse_indexes = demultiplexer::read_index_table(settings.reverse_index_file);

  std::clock_t start = std::clock();
  std::puts("read reads");
  PairList pairs = ReadsPEReads(settings.r1_file, settings.r2_file);
  std::clock_t end = std::clock();
  if (pairs.empty()) {
    std::puts("FAIL to read PE read fastq file");
    std::fflush(stdout);
    return 1;
  }
  std::printf("runtime of READPEREADS: %f seconds\n", seconds_between(start, end));

  std::puts("read sample");
  SampleList samples = demultiplexer::read_sample_table(settings.sample_file);
  std::puts("read primer");
  LocusList loci = demultiplexer::read_primer_table(settings.primer_file);

  std::puts("assign loci and sample");
  start = std::clock();
  std::vector<Thread_Data> records =
      Create_Thread_Data(settings.threads, loci, pairs, forward_indexes, reverse_indexes, samples,
                         settings.min_similarity, settings.max_gap);
  std::fflush(stdout);
  run_threads(settings.threads, records);
  Join_Thread_Data(settings.threads, records);
  end = std::clock();
  std::printf("runtime of ASSIGNLOCI & ASSIGNSAMPLES: %f seconds\n", seconds_between(start, end));

  std::puts("print clean reads");
  std::fflush(stdout);
  CreateOutputDir(loci, settings.out_dir);
  bool all_written = OutputReads(pairs, settings.out_dir, settings.uniform, settings.threads);

  std::printf("Print Summary\n");
  std::string summary_path = settings.out_dir + "/Assigned_Summary.txt";
  std::unique_ptr<OutputFile> summary = OutputFile::open(summary_path);
  if (!summary) {
    std::fflush(stdout);
    std::fputs("Can not output Summary to file\n", stderr);
    summary = OutputFile::standard_output();
  }
  demultiplexer::write_summary(pairs, *summary);
  summary->close();

  std::printf("Free Primer\n");
  loci = LocusList();
  std::printf("Free reads\n");
  free_reads(pairs);
  std::printf("Free index\n");
  forward_indexes = IndexList();
  reverse_indexes = IndexList();
  std::printf("Free samples\n");
  samples = SampleList();
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "Can not write standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return all_written ? 0 : 1;
}

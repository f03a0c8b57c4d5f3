// Tandora: genotypes the SSRs of several samples' amplicon reads.
//
// Stages, each on the whole result of the one before: sample list and reads -> catalogue of
// distinct reads (seqStat.txt) -> SSR search on worker threads -> stacks (Depth.txt) -> depth
// filter -> genotypes (Genotype.txt) -> release.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <getopt.h>
#include <unistd.h>

#include "ReadFastQ.h"
#include "genotype.h"
#include "records.h"
#include "repeat_finder.h"
#include "stack.h"
#include "threads.h"

namespace {

constexpr const char* usage_text =
    "Tandora -f <fq file list> -o <output directory> -d <depth threshold> -n <penalization "
    "score of mismatch and gap for search SSRs, (,-1], default -2 > -m <match score for search "
    "SSRs [1,), default 1> -s <minimum similarity,default 0.85> -g <maximum gap,default 2> -t "
    "<threads> -h\n";

void Usage(FILE* stream) { std::fputs(usage_text, stream); }

// Base-10 conversion as atoi does it: leading blanks and a sign, stops at the first non-digit,
// 0 when there is no number.
int to_int(const char* text) { return static_cast<int>(std::strtol(text, nullptr, 10)); }

struct Settings {
  std::string list_path;
  std::string out_dir;
  bool have_list = false;
  bool have_out_dir = false;
  bool help = false;
  int depth_threshold = 50;
  int threads = 1;
  int max_gap = 2;
  float min_similarity = 0.85f;
  int exact_match_points = 1;
  int error_match_points = -2;
};

Settings parse_options(int argc, char** argv) {
  Settings s;
  int option = 0;
  while ((option = getopt(argc, argv, "f:ho:d:t:n:m:s:g:")) != -1) {
    switch (option) {
      case 'f':
        s.list_path = optarg;
        s.have_list = true;
        break;
      case 'o':
        s.out_dir = optarg;
        s.have_out_dir = true;
        break;
      case 'h': s.help = true; break;
      case 'd': s.depth_threshold = to_int(optarg); break;
      case 't': s.threads = to_int(optarg); break;
      case 'n': s.error_match_points = to_int(optarg); break;
      case 'm': s.exact_match_points = to_int(optarg); break;
      case 's': s.min_similarity = static_cast<float>(std::strtod(optarg, nullptr)); break;
      case 'g': s.max_gap = to_int(optarg); break;
      default: break;  // unknown letters and missing arguments: getopt has said so; go on
    }
  }
  return s;
}

// Each setting independently; a value outside its range takes its default.
void clamp(Settings& s) {
  if (s.depth_threshold < 0) s.depth_threshold = 50;
  if (s.threads <= 0) s.threads = 1;
  if (s.exact_match_points <= 0) s.exact_match_points = 1;
  if (s.error_match_points >= 0) s.error_match_points = -2;
  // NaN fails both bounds as well.
  if (!(s.min_similarity >= 0.0f && s.min_similarity <= 1.0f)) s.min_similarity = 0.85f;
  if (s.max_gap < 1 || s.max_gap > 10) s.max_gap = 2;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings = parse_options(argc, argv);
  if (settings.help || argc == 1 || (argc == 2 && std::strcmp(argv[1], "?") == 0)) {
    Usage(stdout);
    return 0;
  }
  if (!settings.have_list || access(settings.list_path.c_str(), R_OK) != 0 ||
      !settings.have_out_dir || access(settings.out_dir.c_str(), R_OK) != 0) {
    std::fputs("at least one file can not read or does not exist,please check\n", stderr);
    Usage(stderr);
    return 1;
  }
  clamp(settings);
  const std::string& out_dir = settings.out_dir;

  std::puts("read Fastq file");
  int nsamples = 0;
  std::vector<Fq_File> files = ReadConfigFile(settings.list_path, nsamples);
  std::vector<std::string> sample_names = GetSampleName(files, nsamples);
  Catalogue catalogue = GetUniqueRead(files);
  OutputReadDepth(catalogue, sample_names, nsamples, out_dir + "/seqStat.txt");

  std::puts("Search SSRs");
  const genotyper::ScanSettings scan_settings{settings.exact_match_points,
                                              settings.error_match_points};
  HitList hits = genotyper::SearchSSRs(catalogue, settings.threads, scan_settings);
  if (hits.empty()) {
    std::fflush(stdout);
    std::fputs("No SSR\n", stderr);
    return 0;
  }

  std::puts("construct stacks");
  ConstructStacks(hits, settings.max_gap, settings.min_similarity, settings.threads);
  std::puts("stat stacks");
  StackTable stacks = StatStacks(hits, catalogue, sample_names, nsamples);
  std::puts("output stacks");
  OutputStacks(stacks, sample_names, nsamples, out_dir + "/Depth.txt");

  // Depth.txt lists every stack; the calls cover only those that pass the depth threshold.
  CleanStackByReadsCount(stacks, settings.depth_threshold);
  const int nstacks = static_cast<int>(stacks.size());
  std::vector<Genotype> genotypes =
      DefineGenotype(stacks, settings.depth_threshold, sample_names, nsamples);
  PrintGenotype(genotypes, nstacks, sample_names, nsamples, out_dir + "/Genotype.txt");

  FreeGenotype(genotypes, nstacks);
  FreeStack(stacks);
  genotyper::FreeRead(hits);
  FreeUniq_Seq(catalogue);
  // The progress lines are part of the run's output; losing them is a failure too.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "Can not write standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

#include "whole_run.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "FindIndex.h"
#include "ReadIndex.h"
#include "ReadPrimer.h"
#include "ReadSample.h"
#include "assignment_threads.h"
#include "output_file.h"
#include "output_tree.h"
#include "pair_loading.h"
#include "run_report.h"

namespace demultiplexer {

namespace {
float seconds_between(std::clock_t start, std::clock_t end) {
  return static_cast<float>(end - start) / CLOCKS_PER_SEC;
}
}  // namespace

int run_whole(const Settings& settings) {
  IndexList forward_indexes = ReadIndex(settings.forward_index_file);
  IndexList reverse_indexes = ReadIndex(settings.reverse_index_file);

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
  SampleList samples = ReadSampleConfig(settings.sample_file);
  std::puts("read primer");
  LocusList loci = ReadPrimer(settings.primer_file);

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
  SummarySampleAssign(pairs, *summary);
  summary->close();

  FreeLocus(loci);
  free_reads(pairs);
  FreeIndex(forward_indexes);
  FreeIndex(reverse_indexes);
  FreeSample(samples);
  return finish_run(all_written);
}

}  // namespace demultiplexer

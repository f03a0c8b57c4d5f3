#include "whole_run.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "assignment_threads.h"
#include "output_tree.h"
#include "pair_loading.h"
#include "run_report.h"
#include "sample_assignment.h"
#include "summary.h"
#include "summary_table.h"
#include "tables.h"
#include "toolkit/output_file.h"

namespace demultiplexer {

namespace {
float seconds_between(std::clock_t start, std::clock_t end) {
  return static_cast<float>(end - start) / CLOCKS_PER_SEC;
}
}  // namespace

int run_whole(const Settings& settings) {
  IndexList forward_indexes = read_index_table(settings.forward_index_file);
  IndexList reverse_indexes = read_index_table(settings.reverse_index_file);

  std::clock_t start = std::clock();
  std::puts("read reads");
  bool all_mated = true;
  PairList pairs = ReadsPEReads(settings.r1_file, settings.r2_file, &all_mated);
  std::clock_t end = std::clock();
  if (pairs.empty()) {
    std::puts("FAIL to read PE read fastq file");
    std::fflush(stdout);
    return 1;
  }
  std::printf("runtime of READPEREADS: %f seconds\n", seconds_between(start, end));

  std::puts("read sample");
  SampleList samples = read_sample_table(settings.sample_file, forward_indexes, reverse_indexes);
  std::puts("read primer");
  LocusList loci = read_primer_table(settings.primer_file);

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
  std::unique_ptr<toolkit::OutputFile> summary = open_summary(summary_path);
  const bool summary_written = summary != nullptr;
  if (!summary_written) summary = toolkit::OutputFile::standard_output();
  write_summary(pairs, *summary);
  summary->close();

  loci = LocusList();
  free_reads(pairs);
  forward_indexes = IndexList();
  reverse_indexes = IndexList();
  samples = SampleList();
  return finish_run(all_written && summary_written && all_mated);
}

}  // namespace demultiplexer

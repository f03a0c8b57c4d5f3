/*
 * Carries out a demultiplexing run in one function, with the pair list as the state that the
 * stages share. The index tables are read first because the sample table is read against them.
 * Problems with mates, FASTQ output or the summary file do not end the run here; they are kept as
 * flags and decide the exit status together at the end.
 */
#include "demultiplexer/whole_run.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "demultiplexer/assignment_threads.h"
#include "demultiplexer/output_tree.h"
#include "demultiplexer/pair_loading.h"
#include "demultiplexer/repeated_ids.h"
#include "demultiplexer/run_log.h"
#include "demultiplexer/sample_assignment.h"
#include "demultiplexer/summary.h"
#include "demultiplexer/summary_table.h"
#include "demultiplexer/tables.h"
#include "toolkit/output_file.h"

namespace demultiplexer {

namespace {
float seconds_between(std::clock_t start, std::clock_t end) {
  // std::clock() counts processor time, so on POSIX systems the work of all threads adds up: four
  // threads busy for 2 seconds each give about 8, not 2.
  return static_cast<float>(end - start) / CLOCKS_PER_SEC;
}
}  // namespace

int run_whole(const Settings& settings, toolkit::Console& console) {
  IndexList forward_indexes = read_index_table(settings.forward_index_file, console);
  IndexList reverse_indexes = read_index_table(settings.reverse_index_file, console);

  std::clock_t start = std::clock();
  console.out("read reads\n");
  bool all_mated = true;
  PairList pairs = read_pairs(settings.r1_file, settings.r2_file, console, &all_mated);
  RepeatedIds repeated_ids;
  skip_repeated_ids(pairs, repeated_ids);
  // &= keeps a false already set by read_pairs() and, unlike &&, still calls report() in that
  // case.
  all_mated &= repeated_ids.report(settings.r1_file, settings.r2_file, console);
  std::clock_t end = std::clock();
  // With no pairs the run ends here with status 1, before the sample and primer tables are read or
  // the output folder is created.
  if (pairs.empty()) {
    console.out("FAIL to read PE read fastq file\n");
    console.flush();
    return 1;
  }
  console.outf("runtime of READPEREADS: %f seconds\n", seconds_between(start, end));

  console.out("read sample\n");
  SampleList samples =
      read_sample_table(settings.sample_file, forward_indexes, reverse_indexes, console);
  console.out("read primer\n");
  LocusList loci = read_primer_table(settings.primer_file, console);

  console.out("assign loci and sample\n");
  start = std::clock();
  std::vector<ThreadSlice> records =
      make_thread_slices(settings.threads, loci, pairs, forward_indexes, reverse_indexes, samples,
                         settings.min_similarity, settings.max_gap, console);
  console.flush();
  run_threads(settings.threads, records, console);
  join_thread_slices(settings.threads, records, console);
  end = std::clock();
  console.outf("runtime of ASSIGNLOCI & ASSIGNSAMPLES: %f seconds\n", seconds_between(start, end));

  console.out("print clean reads\n");
  console.flush();
  create_output_dir(loci, settings.out_dir);
  bool all_written =
      write_pairs(pairs, settings.out_dir, settings.uniform, settings.threads, console);

  console.out("Print Summary\n");
  std::string summary_path = settings.out_dir + "/Assigned_Summary.txt";
  std::unique_ptr<toolkit::OutputFile> summary = open_summary(summary_path, console);
  // Taken before the fallback replaces the null pointer: the summary then goes to standard output,
  // but the run still counts as failed.
  const bool summary_written = summary != nullptr;
  if (!summary_written) summary = toolkit::OutputFile::standard_output();
  write_summary(pairs, *summary);
  summary->close();

  // The summary needs the pairs, so they are released only once it is closed.
  loci = LocusList();
  free_reads(pairs);
  forward_indexes = IndexList();
  reverse_indexes = IndexList();
  samples = SampleList();
  return RunLog(console).finish(all_written && summary_written && all_mated);
}

}  // namespace demultiplexer

// Tandora: genotypes the SSRs of several samples' amplicon reads.
//
// The stages run one after the other, each on the whole result of the one before; the driver
// prints one progress line before each group of stages.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "calls.h"
#include "catalogue.h"
#include "depth_table.h"
#include "fatal.h"
#include "genotype_table.h"
#include "model/model_calls.h"
#include "options.h"
#include "project_version.h"
#include "records.h"
#include "repeat_finder.h"
#include "sample_list.h"
#include "seqstat_table.h"
#include "stack.h"
#include "stack_stats.h"
#include "threads.h"

namespace genotyper {
namespace {

void progress(const char* line) { std::puts(line); }

// The SSR search on the worker threads; the hits in catalogue order.
HitList search_ssrs(const Catalogue& catalogue, const Settings& settings) {
  // A repeat's score grows by the match score with every base, so the longest read bounds it.
  std::size_t longest = 0;
  for (const Uniq_Seq& entry : catalogue) longest = std::max(longest, entry.seq.size());
  if (longest > 0 && static_cast<std::size_t>(settings.exact_match_points) >
                         static_cast<std::size_t>(INT_MAX) / longest) {
    dief(1, "invalid value \"%d\" for option -m: too large for reads of %zu bases\n",
         settings.exact_match_points, longest);
  }
  const ScanSettings scan{settings.exact_match_points, settings.error_match_points};
  return SearchSSRs(catalogue, settings.threads, scan);
}

// The depth filter and the calls on the stacks that pass it.
std::vector<Genotype> call_genotypes(StackTable& stacks, const Settings& settings,
                                     const std::vector<std::string>& sample_names) {
  clean_stacks(stacks, settings.depth_threshold);
  std::printf("clean stack %d\n", static_cast<int>(stacks.size()));
  return define_genotypes(stacks, settings.depth_threshold, sample_names);
}

// Runs the stages; false when a table had to go to standard output instead of its file.
bool run(const Settings& settings) {
  const std::string& out_dir = settings.out_dir;
  const std::string depth_path = out_dir + "/Depth.txt";
  const std::string genotype_path = out_dir + "/Genotype.txt";

  progress("read Fastq file");
  const std::vector<Fq_File> files = ReadConfigFile(settings.list_path);
  const std::vector<std::string> sample_names = GetSampleName(files);
  const Catalogue catalogue = GetUniqueRead(files);
  bool complete = OutputReadDepth(catalogue, sample_names, out_dir + "/seqStat.txt");

  progress("Search SSRs");
  HitList hits = search_ssrs(catalogue, settings);
  if (hits.empty()) {
    std::fflush(stdout);
    std::fputs("No SSR\n", stderr);
    // Tables of an earlier run in the same folder must not pass for this run's.
    complete &= write_depth_table(StackTable(), sample_names, depth_path);
    if (settings.model) return complete & write_model_calls(hits, catalogue, sample_names, {}, out_dir);
    complete &= write_genotype_table({}, sample_names, genotype_path);
    return complete;
  }

  progress("construct stacks");
  ConstructStacks(hits, settings.max_gap, settings.min_similarity, settings.threads);
  progress("stat stacks");
  StackTable stacks = StatStacks(hits, catalogue);
  progress("output stacks");
  // Depth.txt lists every stack; the calls cover only those that pass the depth threshold.
  complete &= write_depth_table(stacks, sample_names, depth_path);
  if (settings.model) {
    progress("model calls");
    return complete & write_model_calls(hits, catalogue, sample_names,
                                        {settings.depth_threshold, settings.min_quality}, out_dir);
  }
  const std::vector<Genotype> genotypes = call_genotypes(stacks, settings, sample_names);
  complete &= write_genotype_table(genotypes, sample_names, genotype_path);
  return complete;
}

}  // namespace
}  // namespace genotyper

int main(int argc, char** argv) {
  toolkit::handle_version_option("Tandora", argc, argv);
  const genotyper::Settings settings = genotyper::parse_options(argc, argv);
  if (settings.help) {
    std::fputs(genotyper::usage_text, stdout);
    return 0;
  }
  genotyper::check_inputs(settings);
  const bool complete = genotyper::run(settings);
  // The progress lines are part of the run's output; losing them is a failure too.
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    dief(1, "Can not write standard output: %s\n", std::strerror(errno));
  return complete ? 0 : 1;
}

// Tandora: genotypes the SSRs of several samples' amplicon reads.
//
// The stages run one after the other, each on the whole result of the one before; the driver
// prints one progress line before each group of stages.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "genotyper/flanks.h"
#include "genotyper/genotyper.h"
#include "project_version.h"
#include "toolkit/fatal.h"
#include "toolkit/file_size_limit.h"

namespace genotyper {
namespace {

// The SSR search on the worker threads; the hits in catalogue order.
HitList search_ssrs(const Catalogue& catalogue, const Settings& settings,
                    toolkit::Console& console) {
  // A repeat's score grows by the match score with every base, so the longest read bounds it.
  std::size_t longest = 0;
  for (const UniqueSeq& entry : catalogue) longest = std::max(longest, entry.seq.size());
  if (longest > 0 && static_cast<std::size_t>(settings.exact_match_points) >
                         static_cast<std::size_t>(INT_MAX) / longest) {
    toolkit::dief(1, "invalid value \"%d\" for option -m: too large for reads of %zu bases\n",
                  settings.exact_match_points, longest);
  }
  const ScanSettings scan{settings.exact_match_points, settings.error_match_points};
  return search_ssrs(catalogue, settings.threads, scan, console);
}

// The depth filter and the calls on the stacks that pass it.
std::vector<Genotype> call_genotypes(StackTable& stacks, const Settings& settings,
                                     const std::vector<std::string>& sample_names,
                                     toolkit::Console& console) {
  clean_stacks(stacks, settings.depth_threshold);
  console.outf("clean stack %d\n", static_cast<int>(stacks.size()));
  return define_genotypes(stacks, settings.depth_threshold, sample_names);
}

// The calls stage: the call rules on the stacks that pass the depth filter (Genotype.txt), or,
// with --model, the read model on the hits (its own tables). False when a table went to
// standard output.
bool calls_stage(StackTable& stacks, const HitList& hits, const Catalogue& catalogue,
                 const Settings& settings, const std::vector<std::string>& sample_names,
                 const PrimerTable& primers, toolkit::Console& console) {
  if (settings.model) {
    if (!hits.empty()) console.out("model calls\n");
    const toolkit::Activity calling("calling genotypes with the read model", "");
    return write_model_calls(hits, catalogue, sample_names,
                             {settings.depth_threshold, settings.min_quality, settings.threads,
                              settings.primer_file.empty() ? nullptr : &primers},
                             settings.out_dir, console);
  }
  // Without hits there is nothing to filter: the table is written with its header line only.
  std::vector<Genotype> genotypes;
  if (!hits.empty()) {
    const toolkit::Activity calling("calling genotypes", "");
    genotypes = call_genotypes(stacks, settings, sample_names, console);
  }
  return write_genotype_table(genotypes, sample_names, settings.out_dir + "/Genotype.txt", console);
}

// Runs the stages; false when a table had to go to standard output instead of its file.
bool run(const Settings& settings, toolkit::Console& console) {
  const std::string& out_dir = settings.out_dir;
  const std::string seqstat_path = out_dir + "/seqStat.txt";
  const std::string depth_path = out_dir + "/Depth.txt";
  // The primer table is read first, so that a faulty one stops the run before any work.
  const PrimerTable primers =
      settings.primer_file.empty() ? PrimerTable{} : read_primer_table(settings.primer_file);

  console.out("read Fastq file\n");
  std::vector<SampleFile> files;
  std::vector<std::string> sample_names;
  {
    const toolkit::Activity reading("reading the sample list", settings.list_path);
    files = load_sample_list(settings.list_path, console, settings.have_origins);
    // With origins a sample's lines are one sample, so one column.
    sample_names = settings.have_origins ? distinct_sample_names(files) : list_sample_names(files);
  }
  auto held = std::make_unique<Catalogue>(load_catalogue(files, settings.threads, console));
  const Catalogue& catalogue = *held;
  bool complete = true;
  {
    const toolkit::Activity writing("writing", seqstat_path);
    complete &=
        write_seqstat_table(catalogue, sample_names, seqstat_path, console, settings.threads);
  }

  console.out("Search SSRs\n");
  HitList hits;
  {
    const toolkit::Activity searching("searching SSRs", "");
    hits = search_ssrs(catalogue, settings, console);
  }
  StackTable stacks;
  if (hits.empty()) {
    console.flush();
    console.err("No SSR\n");
  } else {
    console.out("construct stacks\n");
    std::int64_t built = 0;
    {
      const toolkit::Activity constructing("constructing stacks", "");
      built = construct_stacks(hits, settings.max_gap, settings.min_similarity, settings.threads);
    }
    // Repeats without a stack give empty tables; like reads without SSRs this is said, and the
    // run goes on (a locus of stray reads must not stop the others).
    if (built == 0) {
      console.flush();
      console.errf(
          "No stack: none of the %zu SSR hits has flanks of at least %zu bases on both sides\n",
          hits.size(), min_flank_length);
    }
    console.out("stat stacks\n");
    const toolkit::Activity counting("counting the reads of stacks", "");
    stacks = build_stacks(hits, catalogue);
    console.out("output stacks\n");
  }
  // Depth.txt lists every stack; the calls cover only those that pass the depth threshold.
  // Without SSRs both tables are written with their header lines, so that no earlier run's
  // tables in the same folder pass for this run's.
  {
    const toolkit::Activity writing("writing", depth_path);
    complete &= write_depth_table(stacks, sample_names, depth_path, console);
  }
  if (settings.have_origins) {
    const toolkit::Activity writing("writing", settings.origins_path);
    complete &=
        write_origin_table(hits, catalogue, origin_labels(files), settings.origins_path, console);
  }
  complete &= calls_stage(stacks, hits, catalogue, settings, sample_names, primers, console);
  keep_until_exit(std::move(held));
  return complete;
}

int tandora_main(int argc, char** argv) {
  toolkit::ignore_file_size_signal();
  toolkit::handle_version_option("Tandora", argc, argv);
  const Settings settings = parse_options(argc, argv);
  toolkit::Console& console = toolkit::standard_console();
  bool complete = true;
  if (settings.help) {
    console.out(usage_text);
  } else {
    check_inputs(settings);
    complete = run(settings, console);
  }
  // The usage and the progress lines are part of the output; losing them is a failure too.
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    toolkit::dief(1, "Can not write standard output: %s\n", std::strerror(errno));
  return complete ? 0 : 1;
}

}  // namespace
}  // namespace genotyper

// Running out of memory anywhere ends the run with one message naming what was being done.
int main(int argc, char** argv) { return toolkit::run_main(argc, argv, genotyper::tandora_main); }

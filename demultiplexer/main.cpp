// Sortaplex: splits a paired-end amplicon run by locus and sample.
//
// Stages: the command-line checks, then the run (index tables, read pairs, sample table,
// primer table, locus and sample assignment on worker threads, the output tree, the summary)
// as one pipeline whose memory does not grow with the run.
#include "demultiplexer/demultiplexer.h"
#include "demultiplexer/run_stats.h"
#include "project_version.h"
#include "toolkit/fatal.h"
#include "toolkit/file_size_limit.h"

namespace {

int sortaplex_main(int argc, char** argv) {
  using namespace demultiplexer;
  toolkit::ignore_file_size_signal();
  toolkit::handle_version_option("Sortaplex", argc, argv);
  Settings settings = parse_options(argc, argv);
  if (settings.help) {
    print_usage();
    return 0;
  }
  // An earlier run's statistics go before anything can fail, so that a failed run leaves none.
  if (settings.given(Settings::stats_option)) remove_stats(settings.stats_file);
  check_option_values(settings);
  check_inputs(settings);
  return run_streaming(settings, toolkit::standard_console());
}

}  // namespace

// A failure that no stage reports itself, on any thread, ends the run with one message.
int main(int argc, char** argv) { return toolkit::run_main(argc, argv, sortaplex_main); }

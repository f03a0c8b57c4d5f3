// Tandora's command line: the settings of one run, their defaults and the ranges outside which
// a value takes its default.
#pragma once

#include <string>

namespace genotyper {

struct Settings {
  std::string list_path;  // -f
  std::string out_dir;    // -o, used as written
  bool have_list = false;
  bool have_out_dir = false;
  bool help = false;             // -h, "?" alone, or no arguments at all
  int depth_threshold = 50;      // -d, 0 and above
  int threads = 1;               // -t, 1 and above
  int max_gap = 2;               // -g, 1 to 10
  float min_similarity = 0.85f;  // -s, 0 to 1
  int exact_match_points = 1;    // -m, 1 and above: the scan's score of a matching base
  int error_match_points = -2;   // -n, -1 and below: its score of a substituted, missing or
                                 // extra base; at most -2 times -m (else the run stops)
  bool model = false;            // --model: calls from the read model (genotyper/model)
  double min_quality = 20;       // --min-quality: least genotype quality of a model call
  std::string origins_path;      // --origins FILE: the list's third field, the table written
  bool have_origins = false;
  std::string primer_file;  // --primers: the loci's primer table, for --model
};

extern const char* const usage_text;

// Parses the command line and brings every value outside its range to its default; a pair of
// scores with which every read would score as a repeat ends the run, naming the option.
Settings parse_options(int argc, char** argv);
// Ends the run (usage on standard error) unless the sample list and the output directory are
// given and readable; the message names the option that is missing or the path and its error.
void check_inputs(const Settings& settings);

}  // namespace genotyper

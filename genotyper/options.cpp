#include "options.h"

#include <cstdlib>
#include <cstring>

#include <getopt.h>
#include <unistd.h>

#include "fatal.h"

namespace genotyper {

const char* const usage_text =
    "Tandora -f <fq file list> -o <output directory> -d <depth threshold> -n <penalization "
    "score of mismatch and gap for search SSRs, (,-1], default -2 > -m <match score for search "
    "SSRs [1,), default 1> -s <minimum similarity,default 0.85> -g <maximum gap,default 2> -t "
    "<threads> -h\n"
    "  --model: calls from a model of the reads, with Calls.tsv and Loci.tsv [--min-quality <least "
    "genotype quality of a call, default 20>]\n";

namespace {

// Base-10 conversion as atoi does it: leading blanks and a sign, stops at the first non-digit,
// 0 when there is no number.
int to_int(const char* text) { return static_cast<int>(std::strtol(text, nullptr, 10)); }

// The accurate mode's own options are checked strictly: a bad value ends the run.
double quality_value(const char* text) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(v >= 0 && v <= 99))
    dief(1, "Tandora: --min-quality must be a number from 0 to 99, not \"%s\"\n", text);
  return v;
}

enum LongOnly { kModel = 1000, kMinQuality };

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

Settings parse_options(int argc, char** argv) {
  Settings s;
  static const option kLong[] = {
      {"model", no_argument, nullptr, kModel},
      {"min-quality", required_argument, nullptr, kMinQuality},
      {nullptr, 0, nullptr, 0},
  };
  bool quality_given = false;
  int option = 0;
  while ((option = getopt_long(argc, argv, "f:ho:d:t:n:m:s:g:", kLong, nullptr)) != -1) {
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
      case kModel: s.model = true; break;
      case kMinQuality:
        s.min_quality = quality_value(optarg);
        quality_given = true;
        break;
      default: break;  // unknown letters and missing arguments: getopt has said so; go on
    }
  }
  if (quality_given && !s.model) die(1, "Tandora: --min-quality applies only with --model\n");
  if (argc == 1 || (argc == 2 && std::strcmp(argv[1], "?") == 0)) s.help = true;
  clamp(s);
  return s;
}

void check_inputs(const Settings& settings) {
  if (!settings.have_list || access(settings.list_path.c_str(), R_OK) != 0 ||
      !settings.have_out_dir || access(settings.out_dir.c_str(), R_OK) != 0) {
    die(1, std::string("at least one file can not read or does not exist,please check\n") +
               usage_text);
  }
}

}  // namespace genotyper

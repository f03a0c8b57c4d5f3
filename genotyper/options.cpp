#include "options.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <getopt.h>
#include <unistd.h>

#include "repeat_scan.h"
#include "toolkit/fatal.h"

namespace genotyper {

const char* const usage_text =
    "Tandora -f <fq file list> -o <output directory> -d <depth threshold> -n <penalization "
    "score of mismatch and gap for search SSRs, (,-1], default -2 > -m <match score for search "
    "SSRs [1,), default 1> -s <minimum similarity,default 0.85> -g <maximum gap,default 2> -t "
    "<threads> -h\n"
    "  --model: calls from a model of the reads, with Calls.tsv and Loci.tsv [--min-quality <least "
    "genotype quality of a call, default 20>]\n"
    "  --version: prints the version\n";

namespace {

// The first problem met while parsing; reported only when no help was asked for.
class Problems {
 public:
  void add(std::string message) {
    if (first_.empty()) first_ = std::move(message);
  }
  void reject(char option, const char* text, const char* rule) {
    add(std::string("invalid value \"") + text + "\" for option -" + option + ": " + rule + "\n");
  }
  void report() const {
    if (!first_.empty()) toolkit::die(1, first_);
  }

 private:
  std::string first_;
};

// A base-10 integer: leading blanks and a sign, then digits to the end of the text.
int whole_number(Problems& problems, char option, const char* text, int value_now) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0') {
    problems.reject(option, text, "not a whole number");
    return value_now;
  }
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX) {
    problems.reject(option, text, "too large");
    return value_now;
  }
  return static_cast<int>(value);
}

// A decimal real, read in double precision and narrowed to single precision.
float real_number(Problems& problems, char option, const char* text, float value_now) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0') {
    problems.reject(option, text, "not a number");
    return value_now;
  }
  if (errno == ERANGE && std::isinf(value)) {
    problems.reject(option, text, "too large");
    return value_now;
  }
  return static_cast<float>(value);
}

// The accurate mode's least genotype quality, 0 to 99.
double quality_value(Problems& problems, const char* text, double value_now) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(value >= 0 && value <= 99)) {
    problems.add(std::string("invalid value \"") + text + "\" for option --min-quality: not a number from 0 to 99\n");
    return value_now;
  }
  return value;
}

enum LongOnly { kModel = 1000, kMinQuality };

// Each setting independently; a number outside its range takes its default.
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
  Problems problems;
  int option = 0;
  // The leading ':' tells an unknown option from a missing argument; the diagnostics are
  // printed here in getopt's own words.
  opterr = 0;
  static const ::option kLong[] = {
      {"model", no_argument, nullptr, kModel},
      {"min-quality", required_argument, nullptr, kMinQuality},
      {nullptr, 0, nullptr, 0},
  };
  bool quality_given = false;
  while ((option = getopt_long(argc, argv, ":f:ho:d:t:n:m:s:g:", kLong, nullptr)) != -1) {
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
      case 'd': s.depth_threshold = whole_number(problems, 'd', optarg, s.depth_threshold); break;
      case 't': s.threads = whole_number(problems, 't', optarg, s.threads); break;
      case 'n':
        s.error_match_points = whole_number(problems, 'n', optarg, s.error_match_points);
        break;
      case 'm':
        s.exact_match_points = whole_number(problems, 'm', optarg, s.exact_match_points);
        break;
      case 's': s.min_similarity = real_number(problems, 's', optarg, s.min_similarity); break;
      case 'g': s.max_gap = whole_number(problems, 'g', optarg, s.max_gap); break;
      case kModel: s.model = true; break;
      case kMinQuality:
        s.min_quality = quality_value(problems, optarg, s.min_quality);
        quality_given = true;
        break;
      case ':':
        // An option at the end of the line without its value: the run would go on with the
        // default in its place.
        if (optopt == kMinQuality)
          problems.add(std::string(argv[0]) + ": option '--min-quality' requires an argument\n");
        else
          problems.add(std::string(argv[0]) + ": option requires an argument -- '" +
                       static_cast<char>(optopt) + "'\n");
        break;
      default:
        if (optopt == kModel)  // "--model=VALUE"
          problems.add(std::string(argv[0]) + ": option '--model' doesn't allow an argument\n");
        else if (optopt == 0)  // a long option it does not know
          problems.add(std::string(argv[0]) + ": unrecognized option '" + argv[optind - 1] + "'\n");
        else
          problems.add(std::string(argv[0]) + ": invalid option -- '" +
                       static_cast<char>(optopt) + "'\n");
    }
  }
  if (argc == 1 || (argc == 2 && std::strcmp(argv[1], "?") == 0)) s.help = true;
  if (s.help) return s;
  problems.report();
  if (quality_given && !s.model) toolkit::die(1, "--min-quality applies only with --model\n");
  if (optind < argc) toolkit::dief(1, "unexpected argument \"%s\"\n%s", argv[optind], usage_text);
  // The scan compares its scores with the best score plus the penalty times max_degrade.
  if (s.error_match_points < INT_MIN / max_degrade)
    toolkit::dief(1, "invalid value \"%d\" for option -n: too large\n", s.error_match_points);
  clamp(s);
  return s;
}

void check_inputs(const Settings& settings) {
  const struct {
    char option;
    bool given;
    const std::string& path;
  } inputs[] = {{'f', settings.have_list, settings.list_path},
                {'o', settings.have_out_dir, settings.out_dir}};
  for (const auto& input : inputs) {
    // The line before the usage names the option and, for a path, why it cannot be read.
    std::string reason;
    if (!input.given)
      reason = std::string("option -") + input.option + " is missing\n";
    else if (access(input.path.c_str(), R_OK) != 0)
      reason = std::string("-") + input.option + " " + input.path + ": " + std::strerror(errno) +
               "\n";
    if (!reason.empty()) {
      toolkit::die(1, reason + "at least one file can not read or does not exist,please check\n" +
                          usage_text);
    }
  }
}

}  // namespace genotyper

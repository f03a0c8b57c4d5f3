#include "genotyper/options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

#include "genotyper/repeat_scan.h"
#include "toolkit/fatal.h"
#include "toolkit/options.h"

namespace genotyper {

const char* const usage_text =
    "Tandora -f <fq file list> -o <output directory> -d <depth threshold> -n <penalization "
    "score of mismatch and gap for search SSRs, (,-1], default -2 > -m <match score for search "
    "SSRs [1,), default 1> -s <minimum similarity,default 0.85> -g <maximum gap,default 2> -t "
    "<threads> -h\n"
    "  --model: calls from a model of the reads, with Calls.tsv and Loci.tsv [--min-quality <least "
    "genotype quality of a call, default 20>] [--primers <primer table: locus forward reverse>]\n"
    "  --origins <table>: the sample list's lines are name, FASTQ path and origin; reads per stack "
    "and origin go to the table\n"
    "  --version: prints the version\n";

namespace {

// The first problem met while parsing; reported only when no help was asked for.
class Problems {
 public:
  void add(std::string message) {
    if (first_.empty()) first_ = std::move(message);
  }
  void report() const {
    if (!first_.empty()) toolkit::die(1, first_);
  }

 private:
  std::string first_;
};

// strtol's reading of a whole text: leading blanks and a sign, then digits to the end.
bool digits_only(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  return i < text.size() && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
}

// A whole number of the int range as strtol reads it; one outside [min, max] takes `fallback`.
void whole_number(Problems& problems, char option, const char* text, int& target, int min, int max,
                  int fallback) {
  toolkit::IntegerRule rule;
  rule.min = min;
  rule.max = max;
  rule.text = toolkit::IntegerRule::Text::AfterBlanks;
  rule.outside = toolkit::IntegerRule::Outside::Fallback;
  rule.fallback = fallback;
  rule.must = digits_only(text) ? "too large" : "not a whole number";
  problems.add(toolkit::convert(text, rule, "Tandora", std::string("-") + option, target));
}

// The similarity, read in double precision and narrowed to single precision; one outside
// [0, 1], NaN and infinities included, takes its default.
void similarity_value(Problems& problems, const char* text, float& target) {
  toolkit::RealRule rule;
  rule.min = 0;
  rule.max = 1;
  rule.text = toolkit::RealRule::Text::AfterBlanks;
  rule.outside = toolkit::RealRule::Outside::Fallback;
  rule.fallback = Settings{}.min_similarity;
  rule.nan = toolkit::RealRule::NotANumber::Outside;
  rule.must = "not a number";
  rule.too_large = "too large";
  problems.add(toolkit::convert(text, rule, "Tandora", "-s", target));
}

// The accurate mode's least genotype quality, 0 to 99.
void quality_value(Problems& problems, const char* text, double& target) {
  toolkit::RealRule rule;
  rule.min = 0;
  rule.max = 99;
  rule.text = toolkit::RealRule::Text::AfterBlanks;
  rule.must = "not a number from 0 to 99";
  problems.add(toolkit::convert(text, rule, "Tandora", "--min-quality", target));
}

// A substituted, missing or extra base must cost at least twice what a matching base gains.
// With milder penalties an extension runs on through unrelated bases: every read holds a
// "repeat" to its ends, no hit keeps its flanks and no stack is built (on simulated runs of 24
// loci, -m 1 -n -2 and -m 2 -n -4 build 24 to 29 stacks that pass the depth filter, -m 2 -n -3
// and -m 1 -n -1 about 50, -m 5 -n -2 none). The option named is -m unless it has its default.
void check_scores(const Settings& s) {
  if (s.error_match_points <= -2 * static_cast<long>(s.exact_match_points)) return;
  if (s.exact_match_points != 1) {
    toolkit::dief(1,
                  "invalid value \"%d\" for option -m: the match score may be at most half the "
                  "mismatch/gap penalty (-n %d), or every read scores as a repeat\n",
                  s.exact_match_points, s.error_match_points);
  }
  toolkit::dief(1,
                "invalid value \"%d\" for option -n: the mismatch/gap score must be at most -2 "
                "times the match score (-m %d), or every read scores as a repeat\n",
                s.error_match_points, s.exact_match_points);
}

}  // namespace

Settings parse_options(int argc, char** argv) {
  Settings s;
  Problems problems;
  toolkit::OptionParser parser("Tandora");
  bool quality_given = false;
  // Each number outside its range takes its default.
  auto whole = [&](char option, int& target, int min, int max, int fallback) {
    parser.custom(option, "", true,
                  [&problems, option, &target, min, max, fallback](const char* text) {
                    whole_number(problems, option, text, target, min, max, fallback);
                  });
  };
  parser.custom('f', "", true, [&s](const char* text) {
    s.list_path = text;
    s.have_list = true;
  });
  parser.custom('o', "", true, [&s](const char* text) {
    s.out_dir = text;
    s.have_out_dir = true;
  });
  parser.flag('h', "help", s.help);
  whole('d', s.depth_threshold, 0, INT_MAX, 50);
  whole('t', s.threads, 1, INT_MAX, 1);
  whole('n', s.error_match_points, INT_MIN, -1, -2);
  whole('m', s.exact_match_points, 1, INT_MAX, 1);
  parser.custom('s', "", true,
                [&](const char* text) { similarity_value(problems, text, s.min_similarity); });
  whole('g', s.max_gap, 1, 10, 2);
  parser.flag(0, "model", s.model);
  parser.custom(0, "origins", true, [&s](const char* text) {
    s.origins_path = text;
    s.have_origins = true;
  });
  parser.custom(0, "min-quality", true, [&](const char* text) {
    quality_value(problems, text, s.min_quality);
    quality_given = true;
  });
  parser.custom(0, "primers", true, [&s](const char* text) { s.primer_file = text; });
  // Misuse is a problem like a bad value, in getopt's own words: an option at the end of the
  // line without its value would otherwise leave the default in its place.
  const std::string program = argv[0];
  parser.on_misuse([&](const toolkit::OptionParser::Misuse& misuse) {
    using Kind = toolkit::OptionParser::Misuse::Kind;
    switch (misuse.kind) {
      case Kind::MissingValue:
        if (!misuse.long_name.empty())
          problems.add(program + ": option '--" + misuse.long_name + "' requires an argument\n");
        else
          problems.add(program + ": option requires an argument -- '" + misuse.short_name + "'\n");
        break;
      case Kind::UnwantedValue:  // "--model=VALUE"
        problems.add(program + ": option '--" + misuse.long_name + "' doesn't allow an argument\n");
        break;
      case Kind::UnknownOption:
        if (misuse.short_name == 0)  // a long option it does not know
          problems.add(program + ": unrecognized option '" + misuse.argument + "'\n");
        else
          problems.add(program + ": invalid option -- '" + misuse.short_name + "'\n");
        break;
    }
  });
  const std::vector<std::string> rest = parser.parse(argc, argv);
  if (argc == 1 || (argc == 2 && std::strcmp(argv[1], "?") == 0)) s.help = true;
  if (s.help) return s;
  problems.report();
  if (quality_given && !s.model) toolkit::die(1, "--min-quality applies only with --model\n");
  if (!s.primer_file.empty() && !s.model) toolkit::die(1, "--primers applies only with --model\n");
  if (!rest.empty())
    toolkit::dief(1, "unexpected argument \"%s\"\n%s", rest.front().c_str(), usage_text);
  // The scan compares its scores with the best score plus the penalty times max_degrade.
  if (s.error_match_points < INT_MIN / max_degrade)
    toolkit::dief(1, "invalid value \"%d\" for option -n: too large\n", s.error_match_points);
  check_scores(s);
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
      reason =
          std::string("-") + input.option + " " + input.path + ": " + std::strerror(errno) + "\n";
    if (!reason.empty()) {
      toolkit::die(1, reason + "at least one file can not read or does not exist,please check\n" +
                          usage_text);
    }
  }
}

}  // namespace genotyper

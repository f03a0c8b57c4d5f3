/*
 * Turns the command line into a Settings object and checks it before the input is read.
 * parse_options registers a handler for each option, which stores the value and adds the option's
 * letter to given_options; given(), one_sample() and single_end() answer from those letters. A bad
 * number does not stop the parsing: its message waits in bad_value until check_option_values is
 * called, so that help can be answered first. check_inputs relies on the recorded letters and ends
 * the process at the first failure.
 */
#include "demultiplexer/options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "toolkit/fatal.h"
#include "toolkit/options.h"

namespace demultiplexer {

namespace {

constexpr const char* usage =
    "Sortaplex -f <forward index file> -r <reverse index file> -c <sample barcode config "
    "file> -p <PCR primer sequences file> -1 <left reads fastq file> -2 <right reads fastq "
    "file> -o <output dir> -s <minimum similarity of alignment, default is 0.95> -g <maximum "
    "gap in alignment, default is 1> [ -t <threads> -D ] -h \n"
    "-D option means output reads with uniform direction i.e. FR\n"
    "--index-errors <0, 1 or 2> option means assign each index by nearest match within that "
    "many edits\n"
    "--primer-errors <0, 1 or 2> option means assign each locus by nearest primer match within "
    "that many edits\n"
    "--sample <name> option means R1 (and R2 if given) hold the reads of one sample, without "
    "indexes: -f, -r and -c are left out and -2 may be (single-end)\n"
    "--stats <file> option means write the run statistics as JSON to that file\n"
    "--gzip-output option means write the FASTQ files gzip-compressed (.fastq.gz)\n"
    "--version prints the version\n";

}  // namespace

void print_usage() { std::fputs(usage, stdout); }

namespace {

constexpr char index_errors_option = Settings::index_errors_option;
constexpr char primer_errors_option = Settings::primer_errors_option;
constexpr char gzip_output_option = Settings::gzip_output_option;

// Tells the letters that serve only as marks in given_options from those a user can type. A new
// option without a short form must be added here, or its mark would be registered as a short
// option.
bool is_long_only(char letter) {
  return letter == index_errors_option || letter == primer_errors_option ||
         letter == gzip_output_option || letter == Settings::sample_option ||
         letter == Settings::stats_option;
}

// A count of errors, 0 to 2, of the long option `name`.
toolkit::IntegerRule error_count(const std::string& what) {
  // Both ends are allowed. The -1 that stands for "no --index-errors" lies below the minimum, so
  // it cannot be typed as a value.
  return {.min = 0, .max = 2, .must = "the number of " + what + " errors must be 0, 1 or 2"};
}

// A failed input check: the message, then the usage text on standard output, status 1.
[[noreturn]] void input_check_failed(const std::string& message) {
  toolkit::die(
      1, message,
      "at least one file can not read or does not exist,please check\n" + std::string(usage));
}

}  // namespace

void check_option_values(const Settings& s) {
  if (!s.bad_value.empty()) toolkit::die(1, s.bad_value);
}

namespace {

// With --sample the sample's name becomes the name of its files.
void check_sample_mode(const Settings& s) {
  for (char option : {'f', 'r', 'c'})
    if (s.given(option))
      toolkit::dief(1,
                    "option -%c does not apply with --sample: the reads of one sample are "
                    "split by locus alone, without index or sample tables\n",
                    option);
  const std::string& name = s.sample_name;
  // The cast matters where char is signed: the bytes of a UTF-8 name above 0x7f would be negative
  // there and count as control characters.
  const bool control = std::any_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
  // A "/" would move the files out of their locus directory, and with an empty name output_stem
  // would fall back to the index names.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos || control)
    toolkit::dief(1,
                  "invalid value \"%s\" for option --sample: the sample name becomes a file "
                  "name, so it may not be empty, contain \"/\" or a control character, or be "
                  "\".\" or \"..\"\n",
                  name.c_str());
}

}  // namespace

void check_inputs(const Settings& s) {
  // Runs before the loop below, which skips -f, -r and -c in this mode and so would not notice
  // that they were given.
  if (s.one_sample()) check_sample_mode(s);
  // The order of the entries decides which problem is reported when there are several. The paths
  // are references into the settings, not copies.
  const struct {
    char option;
    const std::string& path;
  } inputs[] = {
      {'f', s.forward_index_file}, {'r', s.reverse_index_file}, {'1', s.r1_file}, {'2', s.r2_file},
      {'c', s.sample_file},        {'p', s.primer_file}};
  for (const auto& input : inputs) {
    // With --sample there are no tables of indexes and samples, and R2 may be left out.
    if (s.one_sample() && input.option != '1' && input.option != 'p' &&
        (input.option != '2' || !s.given('2')))
      continue;
    // Tested before the path, since an option left out has an empty path and would otherwise be
    // reported as an unreadable file.
    if (!s.given(input.option))
      input_check_failed(std::string("option -") + input.option + " is missing\n");
    if (access(input.path.c_str(), R_OK) != 0)
      input_check_failed(std::string("-") + input.option + " " + input.path + ": " +
                         std::strerror(errno) + "\n");
  }
  // Reading one file as both mates would pair every read with itself; another path to the same
  // file (a link, "./") is the same file.
  struct stat r1 {};
  struct stat r2 {};
  // Device and inode together identify a file whatever path leads to it. Single-end runs have no
  // R2 path to compare, and a stat that fails counts as "not the same file".
  if (!s.single_end() && stat(s.r1_file.c_str(), &r1) == 0 && stat(s.r2_file.c_str(), &r2) == 0 &&
      r1.st_dev == r2.st_dev && r1.st_ino == r2.st_ino)
    toolkit::dief(1,
                  "-1 %s and -2 %s are the same file; R1 and R2 must be the two files of the run\n",
                  s.r1_file.c_str(), s.r2_file.c_str());
  // The directory has to be there already: create_output_dir makes only the locus directories
  // below it.
  if (!s.given('o') || access(s.out_dir.c_str(), F_OK) != 0)
    toolkit::die(1, "the output dir does not exist\n", usage);
  if (s.given(Settings::stats_option)) {
    const std::string& file = s.stats_file;
    const std::size_t slash = file.rfind('/');
    // The slash is kept so that a file in the root directory gives "/" and not an empty path:
    // "run/a.json" gives "run/", "/a.json" gives "/", and "a.json" gives ".".
    const std::string dir = slash == std::string::npos ? "." : file.substr(0, slash + 1);
    // The empty test comes first because back() needs at least one character. errno is meaningful
    // only when access was reached, so the message repeats the first two tests to choose its
    // reason.
    if (file.empty() || file.back() == '/' || access(dir.c_str(), W_OK) != 0)
      toolkit::dief(1, "--stats %s: %s\n", file.c_str(),
                    file.empty() || file.back() == '/' ? "not a file name" : std::strerror(errno));
  }
}

Settings parse_options(int argc, char** argv) {
  Settings s;
  toolkit::OptionParser parser("Sortaplex");
  // Every option records its letter, so that the input checks can tell a missing option from
  // an unreadable file; the numbers are converted as they come.
  auto option = [&](char letter, const std::string& long_name, bool takes_value,
                    std::function<void(const char*)> store) {
    // Options without a short form are registered with '\0' in place of their letter, which is
    // still what the handler records.
    parser.custom(is_long_only(letter) ? '\0' : letter, long_name, takes_value,
                  [&s, letter, store = std::move(store)](const char* value) {
                    store(value);
                    // A repeated option adds its letter again; this does no harm, as given() only
                    // looks for one occurrence.
                    s.given_options.push_back(letter);
                  });
  };
  auto text = [&](char letter, std::string& target) {
    // The handler keeps a reference to a member of `s`, so parsing has to happen while this
    // function runs. The last value given wins.
    option(letter, "", true, [&target](const char* value) { target = value; });
  };
  text('f', s.forward_index_file);
  text('r', s.reverse_index_file);
  text('1', s.r1_file);
  text('2', s.r2_file);
  text('c', s.sample_file);
  text('o', s.out_dir);
  text('p', s.primer_file);
  // The numbers, as strtol and strtod read a whole text. A later value of an option replaces a bad
  // one; the bad values are reported in this order.
  const char numbers[] = {'t', 's', 'g', index_errors_option, primer_errors_option};
  // One slot for each entry of `numbers`, at the same position; an empty slot means that the
  // number is good or was not given.
  std::array<std::string, std::size(numbers)> bad;
  auto number = [&](char letter, const std::string& long_name, auto rule, auto& target) {
    rule.text = decltype(rule)::Text::AfterBlanks;
    // The letter must be listed in `numbers`; otherwise the search ends at the array's size and
    // the handler would write past the end of `bad`.
    const std::size_t place = static_cast<std::size_t>(
        std::find(std::begin(numbers), std::end(numbers), letter) - std::begin(numbers));
    const std::string name = long_name.empty() ? std::string("-") + letter : "--" + long_name;
    option(letter, long_name, true, [&bad, place, name, rule, &target](const char* value) {
      // Assigning the result each time lets a later good value clear an earlier complaint: "-t 0
      // -t 4" leaves the slot empty.
      bad[place] = toolkit::convert(value, rule, "Sortaplex", name, target);
    });
  };
  using Rule = toolkit::IntegerRule;
  number('t', "",
         Rule{.min = 1, .must = "the number of threads must be a whole number of at least 1"},
         s.threads);
  number('s', "",
         toolkit::RealRule{
             .min = 0, .max = 1, .must = "the minimum similarity must be a number from 0 to 1"},
         s.min_similarity);
  number('g', "", Rule{.min = 0, .must = "the maximum gap must be a whole number of at least 0"},
         s.max_gap);
  number(index_errors_option, "index-errors", error_count("index"), s.index_errors);
  number(primer_errors_option, "primer-errors", error_count("primer"), s.primer_errors);
  option('D', "", false, [&s](const char*) { s.uniform = true; });
  option('h', "help", false, [&s](const char*) { s.help = true; });
  // The letter is recorded even for an empty name, so one_sample() holds and check_sample_mode
  // gets to reject that name.
  option(Settings::sample_option, "sample", true,
         [&s](const char* value) { s.sample_name = value; });
  option(Settings::stats_option, "stats", true, [&s](const char* value) { s.stats_file = value; });
  option(gzip_output_option, "gzip-output", false, [&s](const char*) { s.gzip_output = true; });
  // An unknown option or a missing value ends the run after getopt's diagnostic (the default).
  const std::vector<std::string> rest = parser.parse(argc, argv);
  // Slot order, not command line order, picks the message: "-g x -t 0" reports the thread count,
  // since -t has slot 0 and -g slot 2.
  const auto first_bad =
      std::find_if(bad.begin(), bad.end(), [](const std::string& m) { return !m.empty(); });
  if (first_bad != bad.end()) s.bad_value = *first_bad;
  // Must come before the check for stray arguments, because a lone "?" is itself an argument
  // without an option.
  if (argc == 1 || (argc == 2 && std::strcmp(argv[1], "?") == 0)) s.help = true;
  if (!s.help && !rest.empty())
    toolkit::dief(1, "unexpected argument \"%s\": every file is given with its option\n",
                  rest.front().c_str());
  return s;
}

}  // namespace demultiplexer

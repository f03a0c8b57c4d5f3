#include "options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "toolkit/fatal.h"
#include "toolkit/options.h"

namespace demultiplexer {

void Usage() {
  std::fputs(
      "Sortaplex -f <forward index file> -r <reverse index file> -c <sample barcode config "
      "file> -p <PCR primer sequences file> -1 <left reads fastq file> -2 <right reads fastq "
      "file> -o <output dir> -s <minimum similarity of alignment, default is 0.95> -g <maximum "
      "gap in alignment, default is 1> [ -t <threads> -D ] -h \n"
      "-D option means output reads with uniform direction i.e. FR\n"
      "--index-errors <0, 1 or 2> option means assign each index by nearest match within that "
      "many edits\n"
      "--gzip-output option means write the FASTQ files gzip-compressed (.fastq.gz)\n"
      "--version prints the version\n",
      stdout);
}

namespace {

// The letters recorded in Settings::given_options for the long options, which have none.
constexpr char index_errors_option = 'E';
constexpr char gzip_output_option = 'Z';

[[noreturn]] void reject_option(char option, const std::string& text, const char* rule) {
  toolkit::dief(1, "invalid value \"%s\" for option -%c: %s\n", text.c_str(), option, rule);
}

// Whole-text base-10 integer; false for empty text, trailing characters or overflow.
bool parse_int(const std::string& text, int& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE || v < std::numeric_limits<int>::min() ||
      v > std::numeric_limits<int>::max())
    return false;
  value = static_cast<int>(v);
  return true;
}

// Whole-text decimal real, read in double precision and narrowed to single precision.
bool parse_float(const std::string& text, float& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v)) return false;
  value = static_cast<float>(v);
  return true;
}

// A failed input check: the message, the usage text, status 1.
[[noreturn]] void input_check_failed() {
  std::puts("at least one file can not read or does not exist,please check");
  Usage();
  toolkit::die(1, "");
}

}  // namespace

void check_option_values(Settings& s) {
  if (!parse_int(s.threads_text, s.threads) || s.threads < 1)
    reject_option('t', s.threads_text,
                  "the number of threads must be a whole number of at least 1");
  if (!parse_float(s.similarity_text, s.min_similarity) || !(s.min_similarity >= 0.0f) ||
      s.min_similarity > 1.0f)
    reject_option('s', s.similarity_text, "the minimum similarity must be a number from 0 to 1");
  if (!parse_int(s.gap_text, s.max_gap) || s.max_gap < 0)
    reject_option('g', s.gap_text, "the maximum gap must be a whole number of at least 0");
  if (s.given(index_errors_option)) {
    if (!parse_int(s.index_errors_text, s.index_errors) || s.index_errors < 0 || s.index_errors > 2)
      toolkit::dief(
          1,
          "invalid value \"%s\" for option --index-errors: the number of index errors must "
          "be 0, 1 or 2\n",
          s.index_errors_text.c_str());
  }
}

void check_inputs(const Settings& s) {
  const struct {
    char option;
    const std::string& path;
  } inputs[] = {
      {'f', s.forward_index_file}, {'r', s.reverse_index_file}, {'1', s.r1_file}, {'2', s.r2_file},
      {'c', s.sample_file},        {'p', s.primer_file}};
  for (const auto& input : inputs) {
    if (!s.given(input.option)) {
      std::fprintf(stderr, "option -%c is missing\n", input.option);
      input_check_failed();
    }
    if (access(input.path.c_str(), R_OK) != 0) {
      std::fprintf(stderr, "-%c %s: %s\n", input.option, input.path.c_str(), std::strerror(errno));
      input_check_failed();
    }
  }
  // Reading one file as both mates would pair every read with itself; another path to the same
  // file (a link, "./") is the same file.
  struct stat r1 {};
  struct stat r2 {};
  if (stat(s.r1_file.c_str(), &r1) == 0 && stat(s.r2_file.c_str(), &r2) == 0 &&
      r1.st_dev == r2.st_dev && r1.st_ino == r2.st_ino)
    toolkit::dief(1,
                  "-1 %s and -2 %s are the same file; R1 and R2 must be the two files of the run\n",
                  s.r1_file.c_str(), s.r2_file.c_str());
  if (!s.given('o') || access(s.out_dir.c_str(), F_OK) != 0) {
    std::fflush(stdout);
    std::fputs("the output dir does not exist\n", stderr);
    Usage();
    toolkit::die(1, "");
  }
}

Settings parse_options(int argc, char** argv) {
  Settings s;
  toolkit::OptionParser parser("Sortaplex");
  // Every option records its letter, so that the input checks can tell a missing option from
  // an unreadable file; the values are converted and checked afterwards.
  auto option = [&](char letter, const std::string& long_name, bool takes_value,
                    std::function<void(const char*)> store) {
    const bool long_only = letter == index_errors_option || letter == gzip_output_option;
    parser.custom(long_only ? '\0' : letter, long_name, takes_value,
                  [&s, letter, store = std::move(store)](const char* value) {
                    store(value);
                    s.given_options.push_back(letter);
                  });
  };
  auto text = [&](char letter, std::string& target) {
    option(letter, "", true, [&target](const char* value) { target = value; });
  };
  text('f', s.forward_index_file);
  text('r', s.reverse_index_file);
  text('1', s.r1_file);
  text('2', s.r2_file);
  text('c', s.sample_file);
  text('o', s.out_dir);
  text('p', s.primer_file);
  text('s', s.similarity_text);
  text('g', s.gap_text);
  text('t', s.threads_text);
  option('D', "", false, [&s](const char*) { s.uniform = true; });
  option('h', "", false, [&s](const char*) { s.help = true; });
  option(index_errors_option, "index-errors", true,
         [&s](const char* value) { s.index_errors_text = value; });
  option(gzip_output_option, "gzip-output", false, [&s](const char*) { s.gzip_output = true; });
  // An unknown option or a missing value ends the run after getopt's diagnostic (the default).
  const std::vector<std::string> rest = parser.parse(argc, argv);
  if (argc == 1 || (argc == 2 && std::strcmp(argv[1], "?") == 0)) s.help = true;
  if (!s.help && !rest.empty())
    toolkit::dief(1, "unexpected argument \"%s\": every file is given with its option\n",
                  rest.front().c_str());
  return s;
}

}  // namespace demultiplexer

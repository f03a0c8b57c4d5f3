// Sortaplex's command line: the settings it gathers, the usage text and the checks made before
// any input is read.
#pragma once

#include <string>

namespace demultiplexer {

// Everything the run takes from the command line; the stages receive it as const.
struct Settings {
  std::string forward_index_file;  // -f
  std::string reverse_index_file;  // -r
  std::string r1_file;             // -1
  std::string r2_file;             // -2
  std::string sample_file;         // -c
  std::string primer_file;         // -p
  std::string out_dir;             // -o
  std::string given_options;       // the letters of the options that appeared
  std::string sample_name;         // --sample: R1 and R2 hold the reads of this one sample
  std::string stats_file;          // --stats: the run statistics as JSON
  // The message of the first bad number in the order -t, -s, -g, --index-errors,
  // --primer-errors (the last value given of each counts); empty when every one is good.
  std::string bad_value;
  float min_similarity = 0.95f;  // -s, for the index search
  int max_gap = 1;               // -g, for the index search
  int threads = 1;               // -t
  int index_errors = -1;         // --index-errors N, -1 without it
  int primer_errors = 0;         // --primer-errors N, 0 without it (the alignment rule)
  bool uniform = false;          // -D
  bool gzip_output = false;      // --gzip-output
  bool help = false;             // -h, no arguments, or a lone "?"

  bool given(char option) const { return given_options.find(option) != std::string::npos; }
  // --sample: no index tables or sample table, and R2 may be left out (single-end).
  bool one_sample() const { return given(sample_option); }
  bool single_end() const { return one_sample() && !given('2'); }

  // The letters recorded in given_options for the options without a letter of their own.
  static constexpr char index_errors_option = 'E';
  static constexpr char primer_errors_option = 'P';
  static constexpr char gzip_output_option = 'Z';
  static constexpr char sample_option = 'N';
  static constexpr char stats_option = 'J';
};

void print_usage();

// Reads the options, the numbers converted and checked; an unknown option or a missing argument
// ends the process with status 1 after the option parser's own diagnostic, an argument that
// belongs to no option with a message naming it. A bad number is kept in `bad_value` for
// check_option_values, so that a help option is answered, and an earlier run's --stats file
// removed, first.
Settings parse_options(int argc, char** argv);

// A bad value of -t, -s, -g, --index-errors or --primer-errors ends the process with its message
// and status 1.
void check_option_values(const Settings& settings);

// Checks that every input is readable, that R1 and R2 are two files, that the output
// directory exists and that the folder of --stats does; with --sample, that -f, -r and -c are
// not given and that the name can be a file name; a failure prints its message (with the usage text
// where the input is missing) and ends the process with status 1.
void check_inputs(const Settings& settings);

}  // namespace demultiplexer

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
  std::string similarity_text = "0.95";
  std::string gap_text = "1";
  std::string threads_text = "1";
  std::string index_errors_text;  // --index-errors; empty when not given
  float min_similarity = 0.95f;   // -s, for the index search
  int max_gap = 1;                // -g, for the index search
  int threads = 1;                // -t
  int index_errors = -1;          // --index-errors N, -1 without it
  bool uniform = false;           // -D
  bool gzip_output = false;       // --gzip-output
  bool help = false;              // -h, no arguments, or a lone "?"

  bool given(char option) const { return given_options.find(option) != std::string::npos; }
};

void Usage();

// Reads the options; an unknown option or a missing argument ends the process with status 1
// after the option parser's own diagnostic, an argument that belongs to no option with a
// message naming it.
Settings parse_options(int argc, char** argv);

// Converts -s, -g, -t and --index-errors and checks their ranges; a bad value ends the process
// with status 1.
void check_option_values(Settings& settings);

// Checks that every input is readable, that R1 and R2 are two files and that the output
// directory exists; a failure prints its message (with the usage text where the input is
// missing) and ends the process with status 1.
void check_inputs(const Settings& settings);

}  // namespace demultiplexer

// ampsim: writes a simulated SSR amplicon run with its ground truth.
#include <filesystem>
#include <string>

#include "project_version.h"
#include "simulator/simulator.h"
#include "toolkit/fatal.h"

namespace {

// The command that made the run, with the program named without its directory.
std::string command_line(int argc, char** argv) {
  std::string text = std::filesystem::path(argv[0]).filename().string();
  for (int i = 1; i < argc; ++i) {
    text += ' ';
    text += argv[i];
  }
  return text + '\n';
}

int ampsim_main(int argc, char** argv) {
  using namespace simulator;
  toolkit::handle_version_option("ampsim", argc, argv);
  const Settings settings = parse_options(argc, argv);
  write_simulation(settings, command_line(argc, argv), toolkit::standard_console());
  return 0;
}

}  // namespace

// A failure that no step reports itself, on any thread, ends the run with one message.
int main(int argc, char** argv) { return toolkit::run_main(argc, argv, ampsim_main); }

// The mark of a run in progress in the output folder, so that an interrupted run is never
// mistaken for a finished one: it is made before anything is written there and removed when
// the run has ended normally. A run that is killed, or stopped by a write error, leaves it.
#pragma once

#include <string>

namespace demultiplexer {

class RunMark {
 public:
  // The mark's path in `out_dir`.
  static std::string path_in(const std::string& out_dir);
  // Ends the process with status 1 and a message saying what happened and what to do when
  // `out_dir` holds the mark of a run that did not finish (or of one still running).
  static void refuse_if_present(const std::string& out_dir);

  // Makes the mark (refusing as above if it appeared meanwhile). A folder in which nothing can
  // be made gets no mark; its output files then fail with their own messages.
  explicit RunMark(const std::string& out_dir);
  // Removes the mark.
  void clear();

 private:
  std::string path_;
  bool made_ = false;
};

}  // namespace demultiplexer

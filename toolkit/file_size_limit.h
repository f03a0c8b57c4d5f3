// A file size limit (ulimit -f, which batch schedulers set) as an ordinary write error: the
// signal the system sends a process that writes past the limit ends it at once, with no word
// (status 153 from the shell). Ignored, the write fails with EFBIG instead, so the program
// names the file and the reason ("File too large") and ends with status 1.
#pragma once

namespace toolkit {

// Ignores SIGXFSZ for the whole process; the programs call it first thing.
void ignore_file_size_signal();

}  // namespace toolkit

/*
 * Sets SIGXFSZ to ignored, a disposition that programs started by exec inherit.
 */
#include "toolkit/file_size_limit.h"

#include <csignal>

namespace toolkit {

void ignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace toolkit

// The lines the driver prints on standard output about the run as a whole.
#pragma once

#include <cstddef>

#include "toolkit/console.h"

namespace demultiplexer {

// The size of each of the equal slices that `threads` workers get of `pairs` pairs: pairs /
// threads rounded up; the last non-empty slice may be shorter and the ones after it are empty.
std::size_t slice_size(std::size_t pairs, std::size_t threads);

// "thread %d has reads %ld" for every worker, with the size of its slice.
void print_slices(int threads, long long pairs, toolkit::Console& console);

// The release lines, then the exit status: 1 when standard output could not be written (with a
// message) or when `all_written` is false, 0 otherwise.
int finish_run(bool all_written, toolkit::Console& console);

}  // namespace demultiplexer

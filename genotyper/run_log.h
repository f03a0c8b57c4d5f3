// The run log of the SSR search: the lines Tandora prints about it, written from what the
// search returns.
#pragma once

#include <cstddef>
#include <vector>

#include "toolkit/console.h"

namespace genotyper {

// The reads of each thread's nominal share of `reads` reads: the catalogue cut into `threads`
// runs of ceil(reads / threads), the last ones shorter or empty.
std::vector<std::size_t> share_sizes(std::size_t reads, std::size_t threads);

// Before the search: "thread %d has reads %d" for each share on standard output, then
// "Creating thread %d" for each thread on standard error.
void print_search_start(const std::vector<std::size_t>& shares, toolkit::Console& console);
// After it: "thread %d finished, %d results" for each share (the hits of its reads) on standard
// error, then "Join %d results" on standard output.
void print_search_end(const std::vector<std::size_t>& share_hits, std::size_t joined,
                      toolkit::Console& console);

}  // namespace genotyper

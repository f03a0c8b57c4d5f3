// Small sequence helpers of the simulator's design step.
#pragma once

#include <string>
#include <string_view>

#include "simulator/random.h"

namespace simulator {

inline constexpr char kBases[4] = {'A', 'C', 'G', 'T'};

// A random base other than `base`.
char other_base(Rng& rng, char base);
void append_random_bases(Rng& rng, int count, std::string& out);
std::string reverse_complement(std::string_view s);
int hamming_distance(std::string_view a, std::string_view b);  // equal lengths
int edit_distance(std::string_view a, std::string_view b);     // Levenshtein
int gc_count(std::string_view s);
// Length of the longest run of one base.
int longest_run(std::string_view s);
// True when `unit` is not a repetition of a shorter string (ATAT and CC are not primitive).
bool is_primitive(std::string_view unit);
// The name of the unit's class: the least of its rotations and of its reverse complement's.
std::string canonical_motif(std::string_view unit);

}  // namespace simulator

// The repeat scan: finds the perfect and imperfect SSRs (units of 2 to 5 bases) of one read.
//
// At each position the next u bases are taken as the unit and the repeat is extended base by
// base to the right, each read base scored against the unit base expected there. Where a base
// does not fit, a bounded recursive search tries a substituted, a missing and an extra base and
// keeps the best-scoring explanation. The scan resumes behind each repeat, so the hits of a
// read never overlap.
#pragma once

#include <cstdint>
#include <string_view>

#include "records.h"

namespace genotyper {

// Scan settings. The two scores are set from the command line before any scan runs and are
// only read while scans run.
inline int exact_match_points = 1;   // a read base equal to the expected base
inline int error_match_points = -2;  // a substituted, missing or extra base
inline constexpr int min_unit_length = 2;
inline constexpr int max_unit_length = 5;
inline constexpr int min_length = 12;        // shortest repeat, in bases, that is reported
inline constexpr int match_min_score = 8;    // an extension succeeds with a best score above this
inline constexpr int match_fail_score = -1;  // an extension stops at or below this score
inline constexpr int max_recursion = 5;      // deepest nesting of alternatives
inline constexpr int max_degrade = 1000;     // stop once score <= best + error x max_degrade

// One read to scan; views the catalogue entry, which outlives the hits.
struct Scan_Seq {
  std::string_view name;
  std::string_view seq;
  std::uint32_t len = 0;
};

// The state of one extension.
struct Repeat_Match {
  int start = 0;            // 0-based first base of the repeat (and of its unit)
  int pos = 0;              // next read base to compare; after extension one past the repeat
  int unit_length = 0;
  int phase = 0;            // index in the unit of the base expected at pos
  int score = 0;
  int recursion_depth = 0;  // nesting level of the alternatives being tried
};

// Extends the repeat described by `match`. On success (best score above match_min_score)
// overwrites `match` with the best state reached and returns 1; otherwise returns 0 and leaves
// `match` unchanged.
int testForNRepeat(const Scan_Seq& scan, Repeat_Match& match);

// Appends the SSR hits of one read to `hits`, in ascending start; returns how many it added.
// The hits' id and seq view scan.name and scan.seq.
int findRepeats(const Scan_Seq& scan, HitList& hits);

}  // namespace genotyper

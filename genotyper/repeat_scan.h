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
#include <vector>

#include "genotyper/records.h"
#include "genotyper/repeat_extension.h"

namespace genotyper {

// Scratch memory of one worker, reused from read to read: the candidate masks of the read
// being scanned and the extension's memo.
class ScanScratch {
 public:
  ScanScratch() = default;

  // Marks the (start, unit length) pairs of the read that can start a successful extension,
  // a word of positions at a time.
  void mark_candidates(std::string_view seq, const ScanSettings& settings);
  // The same marks, computed base by base; the reference the word-wise rows are tested against.
  void mark_candidates_plain(std::string_view seq, const ScanSettings& settings);
  bool candidate(int unit_length, std::size_t pos) const {
    const std::vector<std::uint64_t>& m = candidates_[unit_length - min_unit_length];
    return (m[pos >> 6] >> (pos & 63) & 1) != 0;
  }

 private:
  friend int find_repeats(const ScanSeq&, HitList&, const ScanSettings&, ScanScratch&);
  static constexpr int unit_count = max_unit_length - min_unit_length + 1;
  // The marks of one unit length from the rows in work_ (N, same as the base before, equal to
  // the base u before, stoppers).
  void mark_unit(int u, std::size_t words, std::size_t len, int need);
  // The first position at or after `pos` where some unit is a candidate, or `len`.
  std::size_t next_candidate(std::size_t pos, std::size_t len) const;

  RepeatExtender extender_;
  std::vector<std::uint64_t> candidates_[unit_count];
  std::vector<std::uint64_t> any_;
  std::vector<std::uint64_t> work_[4];
  std::vector<std::uint64_t> planes_[5];  // positions of A, C, G, T and N
};

// Appends the SSR hits of one read to `hits`, in ascending start; returns how many it added.
// The hits' id and seq view scan.name and scan.seq.
int find_repeats(const ScanSeq& scan, HitList& hits, const ScanSettings& settings,
                 ScanScratch& scratch);

}  // namespace genotyper

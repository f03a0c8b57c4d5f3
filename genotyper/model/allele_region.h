// An allele's length in the accurate mode: the whole region between the locus's flanks, so that
// compound and interrupted repeats, and blocks too short for the repeat scan, are measured whole.
//
// The flanks are found from the reads: in each read the span from the first to the last hit of
// the locus's variable stacks is its repeat region; the bases just outside it, taken over all
// reads by count, give one anchor on each side. Every read is then measured between the anchors
// (found with up to two differing bases, on either strand), and the flanks shown are the
// consensus of the bases beside the regions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "genotyper/model/locus_reads.h"

namespace genotyper {

struct MeasuredRead {
  const HitRead* read;
  int length;          // bases between the flanks
  std::string region;  // those bases
  std::string left;    // up to 18 bases before the region, as read
  std::string right;   // up to 19 bases after it
};

struct MeasuredLocus {
  std::string motif;                // of the locus's most-read variable stack
  std::string left_flank;           // consensus
  std::string right_flank;          // consensus
  std::vector<MeasuredRead> reads;  // the reads whose anchors were found
  // Reads with the left anchor whose repeat runs on to their end, leaving no room for the right
  // one: an allele longer than the read, which they do not measure.
  std::vector<const HitRead*> censored;
};

// The stacks whose repeat lengths vary between reads; a motif in nearly every read of the locus
// with nearly one length is a repeat inside a flank. At least one stack is kept.
std::vector<std::int64_t> variable_stacks(const std::vector<const HitRead*>& reads,
                                          const std::vector<std::int64_t>& stacks);

MeasuredLocus measure_locus(const std::vector<const HitRead*>& reads,
                            const std::vector<std::int64_t>& region_stacks);

}  // namespace genotyper

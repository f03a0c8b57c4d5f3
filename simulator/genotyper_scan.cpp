/*
 * Runs the genotyper's scan with default settings on one sequence and converts its hits to the
 * simulator's type.
 */
#include "simulator/genotyper_scan.h"

#include "genotyper/records.h"
#include "genotyper/repeat_scan.h"

namespace simulator {

std::vector<RepeatHit> scan_repeats(std::string_view seq) {
  genotyper::HitList hits;
  genotyper::ScanScratch scratch;
  genotyper::find_repeats(genotyper::ScanSeq{"", seq, static_cast<std::uint32_t>(seq.size())}, hits,
                          genotyper::ScanSettings{}, scratch);
  std::vector<RepeatHit> out;
  out.reserve(hits.size());
  // Each motif is copied into its own string, independent of the local hit list.
  for (const genotyper::SsrHit& h : hits)
    out.push_back({h.start, h.end, static_cast<int>(h.motif.size()), std::string(h.motif)});
  return out;
}

}  // namespace simulator

/*
 * Drains a PairStream into a list through one scratch pair, then lets the stream report the
 * leftovers.
 */
#include "demultiplexer/pair_loading.h"

#include "demultiplexer/pair_stream.h"

namespace demultiplexer {

PairList read_pairs(const std::string& r1_path, const std::string& r2_path,
                    toolkit::Console& console, bool* all_mated) {
  PairStream stream(r1_path, r2_path, console);
  PairList pairs;
  ReadPair pair;
  while (stream.next(pair)) {
    ReadPair& kept = pairs.emplace_back();
    kept.read_id = pair.read_id;
    // Copied, not moved: the scratch pair's larger buffers go back to the stream at the next call.
    kept.r1.load(std::string(pair.r1.seq), std::string(pair.r1.qual));
    kept.r2.load(std::string(pair.r2.seq), std::string(pair.r2.qual));
  }
  const bool mated = stream.finish();
  if (all_mated) *all_mated = mated;
  return pairs;
}

// The temporary takes the storage with it; clear() would keep the capacity.
void free_reads(PairList& pairs) { PairList().swap(pairs); }

}  // namespace demultiplexer

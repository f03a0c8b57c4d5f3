// Sortaplex's run as a pipeline: a reader pairs R1 and R2 into batches, worker threads assign
// loci and samples batch by batch, an opening stage finds (and creates) each pair's files, in
// run order, and a writer appends each batch, in run order, to the FASTQ tree and the summary.
// The queues between the stages are bounded, so the memory a run needs does not grow with its
// size.
#pragma once

#include <cstddef>

#include "demultiplexer/options.h"
#include "demultiplexer/tree_writer.h"
#include "toolkit/console.h"

namespace demultiplexer {

struct StreamLimits {
  std::size_t batch_pairs = 512;       // pairs per batch
  std::size_t chunk_records = 1024;    // records in each chunk a parser reads ahead
  std::size_t batches_per_worker = 3;  // batches in flight: this many per worker, and two more
  TreeWriterLimits writer;
};

// Runs the stages after the command-line checks and returns the exit status: 0, or 1 when no
// pair was read or some pair's files could not be created. The progress lines and warnings go
// to the console.
int run_streaming(const Settings& settings, toolkit::Console& console,
                  const StreamLimits& limits = {});

}  // namespace demultiplexer

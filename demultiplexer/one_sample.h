// Per-sample input (--sample): R1 and R2 hold the reads of one sample, demultiplexed by the
// sequencing facility, and start at the locus primers. Every pair with a locus gets the sample;
// the tables it stands in for are one index of each side, without a name, and the one sample,
// so that the files, their numbers and the summary come out as for an indexed run.
#pragma once

#include <span>
#include <string>

#include "demultiplexer/records.h"

namespace demultiplexer {

struct OneSample {
  explicit OneSample(const std::string& name)
      : forward{{"", ""}}, reverse{{"", ""}}, samples{{name, "", ""}} {}

  IndexList forward;
  IndexList reverse;
  SampleList samples;

  // Gives every pair of `pairs` that has a locus the sample, and drops every pair's prefixes
  // (as the indexed run's sample assignment does).
  void assign(std::span<ReadPair> pairs) const {
    for (ReadPair& pair : pairs) {
      pair.r1.drop_prefix();
      pair.r2.drop_prefix();
      if (!pair.locus) continue;
      pair.forward_index = forward.data();
      pair.reverse_index = reverse.data();
      pair.sample = samples.data();
    }
  }
};

}  // namespace demultiplexer

// The distinct reads of the accurate mode with their SSR hits, and the grouping of stacks into
// loci.
//
// Stack construction splits one locus into several stacks where its reads differ in motif or in
// the sequence right beside the repeat: a compound or interrupted repeat, a short repeat of
// another motif inside a flank, an error in the seed's flank. Reads of one amplicon start at its
// primer and carry all of its repeats, so stacks are one locus when their reads share the first
// bases (the primer and the flank next to it) or when their hits sit in the same reads. Each
// stack joins the one larger stack it is tied to most, so that a small stack tied to two loci
// cannot join them.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace genotyper {

struct ReadHit {
  int start;  // 1-based first base of the repeat
  int end;    // 1-based last base
  std::int64_t stack;
  std::string_view motif;
};

// One distinct read with its hits in stacks and its reads per sample.
struct HitRead {
  std::string_view seq;
  std::vector<ReadHit> hits;
  std::vector<std::pair<int, std::int64_t>> counts;  // (sample, reads), by sample
  std::int64_t total = 0;
};

// Bases at the start of a read that name its amplicon.
inline constexpr std::size_t kPrefixLength = 16;

// The stacks of each locus, in increasing order, the loci ordered by their first stack.
std::vector<std::vector<std::int64_t>> group_stacks(const std::vector<HitRead>& reads);

}  // namespace genotyper

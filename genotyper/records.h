// The records Tandora's stages pass to each other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "genotyper/origin_counts.h"
#include "genotyper/sample_counts.h"
#include "toolkit/ordered_table.h"

namespace genotyper {

// One accepted line of the sample list, in file order (with --origins, the lines of a sample
// together, see sample_list.h).
struct SampleFile {
  SampleFile() = default;
  SampleFile(std::string name_, std::string path_, std::string origin_ = {},
             std::int32_t origin_key_ = -1)
      : name(std::move(name_)),
        path(std::move(path_)),
        origin(std::move(origin_)),
        origin_key(origin_key_) {}
  std::string name;
  std::string path;
  std::string origin;            // with --origins: the line's third field
  std::int32_t origin_key = -1;  // its place among the list's distinct origins; -1 without
};

// One distinct sequence of the catalogue, keyed by `seq`, in order of first appearance.
struct UniqueSeq {
  std::string seq;
  std::string id;  // of the first read that carried the sequence
  SampleCounts depth;
  OriginCounts origins;  // with --origins only
};
using Catalogue = toolkit::OrderedTable<UniqueSeq, &UniqueSeq::seq>;

// One SSR hit. `id` and `seq` view the catalogue entry the hit was found in, which outlives
// the hit list.
struct SsrHit {
  std::string_view id;
  std::string_view seq;
  int start = -1;  // 1-based first base of the repeat
  int end = -1;    // 1-based last base of the repeat
  int assigned = 0;
  std::string motif;
  std::int64_t stack_id = -1;
  // The catalogue entry of the read, set by the SSR search; null in hits made otherwise, which
  // are then looked up by sequence.
  const UniqueSeq* entry = nullptr;
};
// The joined hit list, in catalogue order of the reads and ascending start within a read.
using HitList = std::vector<SsrHit>;

// One repeat length of a stack with its reads per sample; keyed by `length`.
struct Allele {
  int length = 0;
  SampleCounts depth;
};
using AlleleTable = toolkit::OrderedTable<Allele, &Allele::length>;

// One stack (locus); keyed by `stack_id`, in increasing stack_id.
struct Stack {
  std::int64_t stack_id = -1;
  std::string left_flank;
  std::string right_flank;
  std::string motif;
  std::string repeat;
  AlleleTable alleles;
};
using StackTable = toolkit::OrderedTable<Stack, &Stack::stack_id>;

// The calls of one stack: one (allele1, allele2) pair per sample, in sample_names order.
struct Genotype {
  std::int64_t stack_id = -1;
  std::vector<std::pair<int, int>> calls;
};

}  // namespace genotyper

// The reads of each primer pair of a primer table (--primers), measured between the primers.
//
// Reads start at the forward primer (as Sortaplex -D writes them); a read belongs to the first
// pair whose forward primer it starts with (at most two differing bases), whatever repeat it
// carries, so that alleles too short for the repeat scan are measured too. Its allele is the
// amplicon's length, both primers included (as a capillary sizes it), so that a homopolymer or a
// flank that varies counts. A read whose reverse
// primer is not found (it lies past the read's end: an allele longer than the read) measures
// nothing and is counted as censored. The measured reads are grouped by their flanks (up to 40
// bases after the forward primer and 40 before the reverse primer, outside the repeat; at most 3
// differing bases within a group): the group of most reads is the locus; a
// group of other flanks with a share of the reads of its own in several samples is a second
// product of the same primers (a paralog), its own locus; reads whose region is too short to
// hold both flanks (primer dimers and other short products) and the rest are counted apart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "genotyper/model/allele_region.h"
#include "genotyper/model/locus_reads.h"
#include "genotyper/model/primer_table.h"

namespace genotyper {

struct PrimerProduct {
  MeasuredLocus measured;
  std::vector<const HitRead*> reads;  // the reads measured in it
};

struct PrimerLocus {
  std::size_t primer = 0;               // entry of the primer table
  std::vector<PrimerProduct> products;  // [0]: the locus; then its second products
  std::vector<std::int64_t> censored;   // per sample: reads without the reverse primer
  std::int64_t censored_reads = 0;
  std::int64_t short_reads = 0;     // primer dimers and other short products
  std::int64_t other_reads = 0;     // other flanks, too few for a product of their own
  std::int64_t spanning_reads = 0;  // reads of the locus holding both primers
};

// Reads holding both primers a locus needs for its right flank's place before the reverse
// primer; with fewer (reads shorter than the amplicon) its alleles cannot be measured between
// the primers.
inline constexpr std::int64_t kSpanningReads = 3;

// The entry of the first forward primer `seq` starts with (at most two differing bases), or
// primers.size() for none.
std::size_t primer_of(std::string_view seq, const PrimerTable& primers);

// Bases of each flank that group a pair's reads into products, and the least region of a
// product (shorter: a primer dimer or another short product).
inline constexpr std::size_t kProductFlank = 40;
inline constexpr std::size_t kShortProduct = 16;

// Reads grouped into products by their flank keys (left flank, '|', right flank; at most 3
// differing bases within a group, the left flanks compared from their start, the right ones up
// to their end): the group of most reads is product 0, the locus; a group of 5 % of the reads
// with at least 3 reads in each of 3 samples is a second product.
struct FlankGroups {
  std::vector<int> product;  // per key: its product, -1 for a group too small to be one
  int products = 0;
  std::int64_t other_reads = 0;  // reads of the groups too small
  std::string main_key;          // the locus's group's key of most reads
};
FlankGroups group_by_flanks(const std::vector<std::string>& keys,
                            const std::vector<const HitRead*>& reads, std::size_t nsamples);

// One entry per primer pair with reads, in table order.
// `unmatched` receives the reads that start with no forward primer of the table (left out).
std::vector<PrimerLocus> measure_by_primers(const std::vector<HitRead>& reads,
                                            const PrimerTable& primers, std::size_t nsamples,
                                            std::int64_t& unmatched);

}  // namespace genotyper

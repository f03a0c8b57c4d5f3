/*
 * Folds the numbered hits into a table of stacks in one pass over the hit list. The first hit met
 * for a stack number creates the stack and supplies its motif, flanks and repeat text. Later hits
 * of that number only add their read's sample counts, to the allele of their repeat length or to a
 * new one.
 */
#include "genotyper/stack_stats.h"

#include <memory>
#include <string>

#include "genotyper/flanks.h"
#include "toolkit/fatal.h"
#include "toolkit/text.h"

namespace genotyper {

namespace {

Allele* add_allele(AlleleTable& alleles, int length, const SampleCounts& counts) {
  auto allele = std::make_unique<Allele>();
  allele->length = length;
  allele->depth = counts;
  return alleles.add(std::move(allele));
}

}  // namespace

StackTable build_stacks(const HitList& hits, const Catalogue& catalogue) {
  StackTable stacks;
  // Counting waits on memory: each hit's entry and its counts lie anywhere in the catalogue, so
  // the entries of hits a little ahead are fetched first, and their counts once they are in.
  constexpr std::size_t entry_ahead = 16;
  constexpr std::size_t counts_ahead = 8;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    if (i + entry_ahead < hits.size()) __builtin_prefetch(hits[i + entry_ahead].entry);
    // Reading depth.data() already dereferences the entry, hence the null check and the shorter
    // distance: the entry was requested eight hits earlier.
    if (i + counts_ahead < hits.size() && hits[i + counts_ahead].entry != nullptr)
      __builtin_prefetch(hits[i + counts_ahead].entry->depth.data());
    const SsrHit& hit = hits[i];
    // Hits numbered -1 belong to no stack.
    if (hit.stack_id == -1) continue;
    const UniqueSeq* unique = hit.entry != nullptr ? hit.entry : catalogue.find(hit.seq);
    if (unique == nullptr)
      toolkit::die(1,
                   "ERROR in find Seq within FUNCTION StatStack\n" + std::string(hit.seq) + "\n");
    // Both ends are inclusive: start 5 and end 16 give length 12.
    const int length = hit.end - hit.start + 1;
    Stack* stack = stacks.find(hit.stack_id);
    if (stack == nullptr) {
      auto made = std::make_unique<Stack>();
      made->stack_id = hit.stack_id;
      made->motif = hit.motif;
      add_allele(made->alleles, length, unique->depth);
      FlankPair flanks = cut_flanks(hit);
      made->left_flank.assign(flanks.left);
      made->right_flank.assign(flanks.right);
      made->repeat = toolkit::CopyStr(hit.seq, hit.start, hit.end);
      stacks.add(std::move(made));
      continue;
    }
    // Two reads with the same repeat length share one allele, so their counts are merged.
    if (Allele* allele = stack->alleles.find(length))
      allele->depth.merge(unique->depth);
    else
      add_allele(stack->alleles, length, unique->depth);
  }
  return stacks;
}

}  // namespace genotyper

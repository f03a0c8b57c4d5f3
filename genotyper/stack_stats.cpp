#include "stack_stats.h"

#include <memory>
#include <string>

#include "fatal.h"
#include "flanks.h"
#include "lib.h"

namespace genotyper {

namespace {

void add_depth(DepthTable& depth, std::string_view name, std::int64_t count) {
  auto record = std::make_unique<Sample_Depth>();
  record->name.assign(name);
  record->count = count;
  Sample_Depth* raw = record.get();
  depth.add(std::move(record), raw->name.data(), raw->name.size());
}

Allele* add_allele(AlleleTable& alleles, int length, const DepthTable& counts) {
  auto allele = std::make_unique<Allele>();
  allele->length = length;
  for (const Sample_Depth& sample : counts) add_depth(allele->depth, sample.name, sample.count);
  Allele* raw = allele.get();
  return alleles.add(std::move(allele), &raw->length, sizeof raw->length);
}

// Adds one unique read's counts to an allele, sample by sample.
void merge_depth(DepthTable& into, const DepthTable& counts) {
  for (const Sample_Depth& sample : counts) {
    if (Sample_Depth* found = into.find(sample.name))
      found->count += sample.count;
    else
      add_depth(into, sample.name, sample.count);
  }
}

}  // namespace

// Every reader looks samples up by name, so the counts are merged in the order the unique read
// holds them; the order of the sample list adds nothing to the result.
StackTable StatStacks(const HitList& hits, const Catalogue& catalogue) {
  StackTable stacks;
  for (const Read& hit : hits) {
    if (hit.stack_id == -1) continue;
    const Uniq_Seq* unique = catalogue.find(hit.seq);
    if (unique == nullptr)
      die(1, "ERROR in find Seq within FUNCTION StatStack\n" + std::string(hit.seq) + "\n");
    const int length = hit.end - hit.start + 1;
    Stack* stack = stacks.find_value(hit.stack_id);
    if (stack == nullptr) {
      auto made = std::make_unique<Stack>();
      made->stack_id = hit.stack_id;
      made->motif = hit.motif;
      add_allele(made->alleles, length, unique->depth);
      FlankPair flanks = cut_flanks(hit);
      made->left_flank.assign(flanks.left);
      made->right_flank.assign(flanks.right);
      made->repeat = CopyStr(hit.seq, hit.start, hit.end);
      Stack* raw = made.get();
      stacks.add(std::move(made), &raw->stack_id, sizeof raw->stack_id);
      continue;
    }
    if (Allele* allele = stack->alleles.find_value(length))
      merge_depth(allele->depth, unique->depth);
    else
      add_allele(stack->alleles, length, unique->depth);
  }
  return stacks;
}

}  // namespace genotyper

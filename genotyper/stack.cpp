/*
 * Global-scope stack functions that leave their arguments unread, except FreeStack, which clears
 * the table it is given: construction returns 0 and numbers no hit, the statistics are a
 * default-constructed table, and the output function writes nothing.
 */
#include "stack.h"

std::int64_t ConstructStacks(HitList& hits, int max_gap, float min_similarity) {
  (void)hits;
  (void)max_gap;
  (void)min_similarity;
  return 0;
}

StackTable StatStacks(const HitList& hits, const Catalogue& catalogue,
                      const std::vector<std::string>& sample_names, int nsamples) {
  (void)hits;
  (void)catalogue;
  (void)sample_names;
  (void)nsamples;
  return StackTable();
}

void OutputStacks(const StackTable& stacks, const std::vector<std::string>& sample_names,
                  int nsamples, const std::string& path) {
  (void)stacks;
  (void)sample_names;
  (void)nsamples;
  (void)path;
}

void FreeStack(StackTable& stacks) { stacks.clear(); }

/*
 * Does no work: both void functions leave their arguments untouched, and the lookup returns null.
 */
#include "FindIndex.h"

void AssignSample(std::span<PE_Read>, const IndexList&, const IndexList&, const SampleList&, int,
                  float) {}
const Sample* FindSampleByIndex(const SampleList&, std::string_view, std::string_view) {
  return nullptr;
}
void SummarySampleAssign(const PairList&, OutputFile&) {}

/*
 * Turns a flat list of tokens, taken three at a time, into sample records.
 */
#include "ReadSample.h"

#include "TableTokens.h"

SampleList ReadSampleConfig(const std::string& path) {
  std::vector<std::string> tokens = ReadTokens(path, "cannot read sample config file");
  SampleList samples;
  // With 7 tokens, entries start at 0 and 3 and the seventh is dropped.
  for (std::size_t i = 0; i + 3 <= tokens.size(); i += 3) {
    CheckPathName(tokens[i], "sample name", path);
    samples.push_back(
        Sample{std::move(tokens[i]), std::move(tokens[i + 1]), std::move(tokens[i + 2])});
  }
  return samples;
}

void FreeSample(SampleList& samples) { SampleList().swap(samples); }

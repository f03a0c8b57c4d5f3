// Numbers the output file pairs by assignment, so that the stage putting pairs into their files
// finds each pair's files by two array indexes instead of building and hashing a path per pair.
#pragma once

#include <cstddef>

#include "demultiplexer/records.h"

namespace demultiplexer {

// Row 0 holds the pairs without a locus (one name), row 1 + l those of locus l: name 0 for a
// pair missing an index, 1 + the index pair's number otherwise. The sample is the one
// configured for the two index names, so the index pair decides the file. Pairs with the same
// key share their files; pairs with different keys may too (tables that repeat a name).
struct FileKey {
  std::size_t row = 0;
  std::size_t name = 0;
};

class FileKeys {
 public:
  // The tables the pairs' assignments point into; they outlive the keys.
  FileKeys(const LocusList& loci, const IndexList& forward, const IndexList& reverse)
      : loci_(loci.data()),
        forward_(forward.data()),
        reverse_(reverse.data()),
        rows_(1 + loci.size()),
        reverse_count_(reverse.size()),
        names_per_locus_(1 + forward.size() * reverse.size()) {}

  FileKey key(const ReadPair& pair) const {
    if (!pair.locus) return {};
    FileKey key{1 + static_cast<std::size_t>(pair.locus - loci_), 0};
    if (pair.forward_index && pair.reverse_index)
      key.name = 1 + static_cast<std::size_t>(pair.forward_index - forward_) * reverse_count_ +
                 static_cast<std::size_t>(pair.reverse_index - reverse_);
    return key;
  }
  std::size_t rows() const { return rows_; }
  // The names of a row.
  std::size_t names(std::size_t row) const { return row == 0 ? 1 : names_per_locus_; }

 private:
  const Locus* loci_;
  const Index* forward_;
  const Index* reverse_;
  std::size_t rows_;
  std::size_t reverse_count_;
  std::size_t names_per_locus_;
};

}  // namespace demultiplexer

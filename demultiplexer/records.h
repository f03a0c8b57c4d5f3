// The tables and read-pair records Sortaplex's stages pass to each other.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/text.h"

namespace demultiplexer {

// One barcode of the forward or the reverse index table, in file order.
struct Index {
  std::string index_name;
  std::string index_seq;
};
using IndexList = std::vector<Index>;

// One locus of the primer table, in file order.
struct Locus {
  std::string locus_name;
  std::string forward_primer;
  std::string reverse_primer;
};
using LocusList = std::vector<Locus>;

// One line of the sample barcode configuration, in file order.
struct Sample {
  std::string sample_name;
  std::string forward_index;  // an index_name of the forward table
  std::string reverse_index;  // an index_name of the reverse table
};
using SampleList = std::vector<Sample>;

// One read of a pair: the text as loaded and the part of it that is kept. Cuts narrow the kept
// part with CopyStr's rules instead of copying the text.
struct ReadText {
  std::string seq;
  std::string qual;
  toolkit::Span kept_seq{0, 0};
  toolkit::Span kept_qual{0, 0};
  toolkit::Span prefix{0, 0};  // what a primer cut took off the front of the read as loaded
  bool has_prefix = false;

  void load(std::string&& s, std::string&& q) {
    seq = std::move(s);
    qual = std::move(q);
    reset();
  }
  // Takes the two strings by exchange, so that both sides keep their storage for reuse.
  void take(std::string& s, std::string& q) {
    seq.swap(s);
    qual.swap(q);
    reset();
  }
  void reset() {
    kept_seq = {0, static_cast<int>(seq.size())};
    kept_qual = {0, static_cast<int>(qual.size())};
    prefix = {0, 0};
    has_prefix = false;
  }
  std::string_view sequence() const {
    return std::string_view(seq).substr(kept_seq.start, kept_seq.length);
  }
  std::string_view quality() const {
    return std::string_view(qual).substr(kept_qual.start, kept_qual.length);
  }
  std::string_view prefix_text() const {
    return std::string_view(seq).substr(prefix.start, prefix.length);
  }
  // Keeps the sequence from p on (and the quality, by CopyStr's rules on its own length); the
  // characters in front of p become the prefix.
  void cut_front(int p) {
    toolkit::Span cut = toolkit::CopyStrSpan(kept_seq.length, p, kept_seq.length);
    prefix = {kept_seq.start, cut.start};
    has_prefix = true;
    kept_seq = {kept_seq.start + cut.start, cut.length};
    toolkit::Span q = toolkit::CopyStrSpan(kept_qual.length, p, kept_qual.length);
    kept_qual = {kept_qual.start + q.start, q.length};
  }
  // Keeps the first e characters of the sequence and at most e of the quality.
  void keep_front(int e) {
    toolkit::Span s = toolkit::CopyStrSpan(kept_seq.length, 0, e);
    kept_seq.length = s.length;
    toolkit::Span q = toolkit::CopyStrSpan(kept_qual.length, 0, e);
    kept_qual.length = q.length;
  }
  void drop_prefix() {
    prefix = {0, 0};
    has_prefix = false;
  }
};

enum class Orientation { None, FR, RF };

// One read pair with its assignment. The names point into the tables, which outlive the pairs;
// null stands for an empty name.
struct ReadPair {
  std::string read_id;  // first token of the R1 header, "@" included
  ReadText r1;
  ReadText r2;
  const Locus* locus = nullptr;
  Orientation orientation = Orientation::None;
  const Index* forward_index = nullptr;
  const Index* reverse_index = nullptr;
  const Sample* sample = nullptr;
};
// The loaded pairs, in R1 file order.
using PairList = std::vector<ReadPair>;

}  // namespace demultiplexer

// Older tests still name these types unqualified.
using demultiplexer::Index;
using demultiplexer::IndexList;
using demultiplexer::Locus;
using demultiplexer::LocusList;
using demultiplexer::Orientation;
using demultiplexer::PairList;
using demultiplexer::ReadPair;
using demultiplexer::ReadText;
using demultiplexer::Sample;
using demultiplexer::SampleList;

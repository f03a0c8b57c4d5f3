// Crafted read pairs for the assignment tests: deterministic filler that matches none of the
// primers, tails or indexes used, and pairs built from pieces.
#pragma once

#include <cstdint>
#include <string>

#include "demultiplexer/records.h"

namespace assign_test {

using namespace demultiplexer;

// M13 tails that stand between index and locus primer.
inline const std::string m13_forward = "TGTAAAACGACGGCCAGT";
inline const std::string m13_reverse = "CAGGAAACAGCTATGACC";
// Their reverse complements, where a read runs into the far end of the amplicon.
inline const std::string m13_reverse_rc = "GGTCATAGCTGTTTCCTG";
inline const std::string m13_forward_rc = "ACTGGCCGTCGTTTTACA";

// `length` bases of a fixed pseudo-random sequence chosen by `seed`.
inline std::string filler(std::size_t length, std::uint32_t seed = 1) {
  std::string s(length, 'A');
  std::uint32_t x = seed * 2654435761U + 12345U;
  for (char& c : s) {
    x = x * 1664525U + 1013904223U;
    c = "ACGT"[(x >> 28) & 3U];
  }
  return s;
}

// A quality string as long as `seq`, distinct per position so that cuts can be checked.
inline std::string quality_for(const std::string& seq) {
  std::string q(seq.size(), 'I');
  for (std::size_t i = 0; i < q.size(); ++i) q[i] = static_cast<char>('!' + i % 90);
  return q;
}

inline ReadPair make_pair(const std::string& id, const std::string& r1, const std::string& r2) {
  ReadPair pair;
  pair.read_id = id;
  pair.r1.load(std::string(r1), quality_for(r1));
  pair.r2.load(std::string(r2), quality_for(r2));
  return pair;
}

// `s` with a substitution at every position that `x` selects (about one in `every`), and now
// and then an inserted or a deleted base.
inline std::string with_errors(std::string s, std::uint32_t seed, std::uint32_t every) {
  std::uint32_t x = seed * 2246822519U + 374761393U;
  for (char& c : s) {
    x = x * 1664525U + 1013904223U;
    if ((x >> 8) % every == 0) c = c == 'A' ? 'C' : 'A';
  }
  x = x * 1664525U + 1013904223U;
  if (s.size() > 20 && (x >> 8) % 10 == 0) {
    const std::size_t at = 5 + (x >> 12) % (s.size() - 10);
    if (x & 1U)
      s.erase(at, 1);
    else
      s.insert(at, 1, 'G');
  }
  return s;
}

// A small run: loci, dual indexes and samples, pairs in both orientations with sequencing
// errors, some with an index or a locus missing, some running into the far end's tail.
struct SmallRun {
  LocusList loci{{"L1", "GACTTCAGGCTAGCATCGAT", "CTGAACGTTGCAAGTCCATG"},
                 {"L2", "AGCGTTACCTGGAGTTCACA", "GTTGCACGATTAGCCAATGC"},
                 {"L3", "TCAGGATCCAGTTGACGTAC", "ACCTTGGCAGATCGTAAGTC"}};
  IndexList forward{{"F1", "ACGTTGCA"}, {"F2", "GGATCCTA"}, {"F3", "CTAGAGTC"}};
  IndexList reverse{{"R1", "TTGGCCAA"}, {"R2", "CAGTACTG"}, {"R3", "GATCGATG"}};
  SampleList samples;
  PairList pairs;

  explicit SmallRun(std::uint32_t error_every = 0) {
    for (const Index& f : forward)
      for (const Index& r : reverse)
        if (f.index_name != "F3" || r.index_name != "R3")
          samples.push_back({f.index_name + r.index_name, f.index_name, r.index_name});
    for (std::uint32_t i = 0; i < 300; ++i) {
      const Locus& locus = loci[i % loci.size()];
      const Index& f = forward[(i / 3) % forward.size()];
      const Index& r = reverse[(i / 9) % reverse.size()];
      const std::string insert = filler(40 + i % 53, i);
      const std::string far = i % 4 == 0 ? m13_reverse_rc + filler(30, i + 5) : "";
      std::string fwd_read = "A" + f.index_seq + m13_forward + locus.forward_primer + insert + far;
      std::string rev_read = "C" + r.index_seq + m13_reverse + locus.reverse_primer + insert;
      if (i % 11 == 0) fwd_read = filler(fwd_read.size(), i + 1000);  // no locus
      if (i % 13 == 0) rev_read.replace(1, 8, "NNNNNNNN");            // no reverse index
      if (error_every > 0) {
        fwd_read = with_errors(fwd_read, i, error_every);
        rev_read = with_errors(rev_read, i + 77, error_every);
      }
      const std::string id = "@pair" + std::to_string(i);
      pairs.push_back(i % 2 ? make_pair(id, fwd_read, rev_read)
                            : make_pair(id, rev_read, fwd_read));
    }
  }
};

}  // namespace assign_test

#include "genotyper/model/locus_reads.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <string>
#include <unordered_map>

namespace genotyper {

namespace {

// A share of a stack's reads above which a prefix or a shared read joins it to a locus.
constexpr double kJoinShare = 0.2;

class Groups {
 public:
  explicit Groups(std::size_t n) : parent_(n) {
    std::iota(parent_.begin(), parent_.end(), std::size_t{0});
  }
  std::size_t find(std::size_t x) {
    while (parent_[x] != x) x = parent_[x] = parent_[parent_[x]];
    return x;
  }
  void join(std::size_t a, std::size_t b) {
    a = find(a), b = find(b);
    if (a != b) parent_[std::max(a, b)] = std::min(a, b);
  }

 private:
  std::vector<std::size_t> parent_;
};

}  // namespace

std::vector<std::vector<std::int64_t>> group_stacks(const std::vector<HitRead>& reads) {
  std::int64_t nstacks = 0;
  for (const HitRead& r : reads)
    for (const ReadHit& h : r.hits) nstacks = std::max(nstacks, h.stack + 1);
  const auto n = static_cast<std::size_t>(nstacks);
  std::vector<std::int64_t> stack_reads(n, 0);
  // Reads shared by two stacks, and reads of a stack by their first bases.
  std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> shared;
  std::unordered_map<std::string_view, std::map<std::int64_t, std::int64_t>> by_prefix;
  std::vector<std::int64_t> in_read;
  for (const HitRead& r : reads) {
    in_read.clear();
    for (const ReadHit& h : r.hits) in_read.push_back(h.stack);
    std::sort(in_read.begin(), in_read.end());
    in_read.erase(std::unique(in_read.begin(), in_read.end()), in_read.end());
    for (std::size_t i = 0; i < in_read.size(); ++i) {
      stack_reads[static_cast<std::size_t>(in_read[i])] += r.total;
      for (std::size_t j = i + 1; j < in_read.size(); ++j)
        shared[{in_read[i], in_read[j]}] += r.total;
    }
    if (r.seq.size() >= kPrefixLength)
      for (std::int64_t s : in_read) by_prefix[r.seq.substr(0, kPrefixLength)][s] += r.total;
  }
  auto strong = [&](std::int64_t stack, std::int64_t reads) {
    return static_cast<double>(reads) >=
           kJoinShare * static_cast<double>(stack_reads[static_cast<std::size_t>(stack)]);
  };
  // Each stack joins the one larger stack it is tied to most strongly (reads they share, reads
  // of it that start like that stack's), so that a small stack tied to two loci (reads with
  // errors, chimeras) joins one of them instead of joining the two.
  auto larger = [&](std::int64_t a, std::int64_t b) {
    const std::int64_t ra = stack_reads[static_cast<std::size_t>(a)],
                       rb = stack_reads[static_cast<std::size_t>(b)];
    return ra != rb ? ra > rb : a < b;
  };
  std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> ties;  // (smaller, larger) -> reads
  for (const auto& [pair, count] : shared) {
    const auto [small, big] =
        larger(pair.first, pair.second) ? std::pair{pair.second, pair.first} : pair;
    if (strong(small, count)) ties[{small, big}] += count;
  }
  std::vector<std::pair<std::int64_t, std::int64_t>>
      strong_stacks;  // (stack, reads with the prefix)
  for (const auto& [prefix, stacks] : by_prefix) {
    strong_stacks.clear();
    for (const auto& [stack, count] : stacks)
      if (strong(stack, count)) strong_stacks.emplace_back(stack, count);
    for (const auto& [a, count_a] : strong_stacks)
      for (const auto& [b, count_b] : strong_stacks)
        if (larger(b, a)) ties[{a, b}] += count_a;
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> parent(n, {-1, 0});  // (stack, tie)
  for (const auto& [pair, tie] : ties) {
    auto& best = parent[static_cast<std::size_t>(pair.first)];
    if (tie > best.second ||
        (tie == best.second && best.first >= 0 && larger(pair.second, best.first)))
      best = {pair.second, tie};
  }
  Groups groups(n);
  for (std::size_t s = 0; s < n; ++s)
    if (parent[s].first >= 0) groups.join(s, static_cast<std::size_t>(parent[s].first));
  std::vector<std::vector<std::int64_t>> loci;
  std::vector<std::int64_t> locus_of(n, -1);
  for (std::size_t s = 0; s < n; ++s) {
    if (stack_reads[s] == 0) continue;
    const std::size_t root = groups.find(s);
    if (locus_of[root] < 0) {
      locus_of[root] = static_cast<std::int64_t>(loci.size());
      loci.emplace_back();
    }
    loci[static_cast<std::size_t>(locus_of[root])].push_back(static_cast<std::int64_t>(s));
  }
  return loci;
}

}  // namespace genotyper

// Depth filtering and genotype calls. The calls use single-precision arithmetic throughout:
// count ratios are float quotients (a 0/0 quotient fails every comparison) and count
// thresholds are float products truncated toward zero.
#include "genotyper/calls.h"

#include <algorithm>
#include <span>
#include <utility>

namespace genotyper {

namespace {

// The counts of one stack and sample in non-increasing order, each with its allele's length.
struct SortedCounts {
  std::span<const std::int64_t> count;
  std::span<const int> length;  // by allele position
  std::span<const int> order;   // allele position of the k-th count

  int n() const { return static_cast<int>(count.size()); }
  std::int64_t c(int k) const { return count[static_cast<std::size_t>(k)]; }
  int len(int k) const {
    return length[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])];
  }
  float q(int a, int b) const { return static_cast<float>(c(a)) / static_cast<float>(c(b)); }
  std::int64_t t(float share, int a) const {
    return static_cast<std::int64_t>(share * static_cast<float>(c(a)));
  }
};

constexpr std::pair<int, int> too_few{0, 0};
constexpr std::pair<int, int> unscored{-2, -2};

std::pair<int, int> call(const SortedCounts& s, int m, int depth_threshold) {
  const int n = s.n();
  const std::int64_t least = depth_threshold;
  if (n <= 0) return too_few;
  if (n == 1) return s.c(0) >= least ? std::pair{s.len(0), s.len(0)} : too_few;
  if (s.c(0) + s.c(1) < least) return too_few;

  if (s.len(0) < s.len(1)) {
    // The most-read length is the shorter: a longer second length needs a small share.
    if (!(s.q(1, 0) >= longer_second_share)) return {s.len(0), s.len(0)};
    if (n == 2) return {s.len(0), s.len(1)};
    const bool doubt = (s.len(2) > s.len(1) && s.q(2, 1) >= doubt_share) ||
                       (n >= 4 && s.len(3) > s.len(1) && s.q(3, 1) >= doubt_share);
    if (!doubt) return {s.len(0), s.len(1)};
    if (s.len(2) - s.len(1) == m && s.q(2, 1) >= unit_longer_share) return {s.len(0), s.len(2)};
    if (n >= 4 && s.c(3) > least && s.len(3) - s.len(1) == m && s.q(3, 1) >= unit_longer_share)
      return {s.len(0), s.len(3)};
    return unscored;
  }

  // The most-read length is the longer: a shorter second length needs a large share.
  const int d = s.len(0) - s.len(1);
  const int u = m == 2 ? 3 : m;
  const bool accepted = (d >= u && s.c(1) >= s.t(shorter_second_share, 0)) ||
                        (d == 2 && s.c(1) >= s.t(shorter_by_two_share, 0));
  if (accepted) {
    if (n >= 3 && s.len(2) > s.len(0) && s.q(2, 0) > longer_third_share) return unscored;
    return {s.len(1), s.len(0)};
  }
  if (n == 2 || s.len(2) <= s.len(0) || !(s.q(2, 0) >= longer_third_share))
    return {s.len(0), s.len(0)};
  if (n == 3) return {s.len(0), s.len(2)};
  if (s.len(3) - s.len(2) == m && s.q(3, 2) >= unit_longer_share) return {s.len(0), s.len(3)};
  return {s.len(0), s.len(2)};
}

}  // namespace

void clean_stacks(StackTable& stacks, int depth_threshold) {
  for (auto stack = stacks.begin(); stack != stacks.end();) {
    Stack& current = *stack;
    ++stack;  // removing a record invalidates its iterator
    for (auto allele = current.alleles.begin(); allele != current.alleles.end();) {
      Allele& weighed = *allele;
      ++allele;
      if (weighed.depth.total() < depth_threshold) current.alleles.remove(&weighed);
    }
    if (current.alleles.empty()) stacks.remove(&current);
  }
}

std::vector<Genotype> define_genotypes(const StackTable& stacks, int depth_threshold,
                                       const std::vector<std::string>& sample_names) {
  const std::vector<std::int32_t> keys = sample_keys(sample_names);
  std::vector<Genotype> genotypes;
  genotypes.reserve(stacks.size());
  std::vector<const Allele*> alleles;
  std::vector<int> lengths;
  std::vector<std::int64_t> counts;
  std::vector<int> order;
  for (const Stack& stack : stacks) {
    alleles.clear();
    lengths.clear();
    for (const Allele& allele : stack.alleles) {
      alleles.push_back(&allele);
      lengths.push_back(allele.length);
    }
    const int n = static_cast<int>(alleles.size());
    const int m = static_cast<int>(stack.motif.size());
    counts.resize(alleles.size());
    order.resize(alleles.size());
    Genotype& genotype = genotypes.emplace_back();
    genotype.stack_id = stack.stack_id;
    genotype.calls.reserve(keys.size());
    for (std::int32_t key : keys) {
      for (int j = 0; j < n; ++j) {
        counts[static_cast<std::size_t>(j)] =
            alleles[static_cast<std::size_t>(j)]->depth.count(key);
        order[static_cast<std::size_t>(j)] = j;
      }
      sort_counts(counts, order);
      genotype.calls.push_back(call(SortedCounts{counts, lengths, order}, m, depth_threshold));
    }
  }
  return genotypes;
}

namespace {

// A Hoare partition around the middle value; the exchanges it makes fix which of two equal
// counts comes first, and with it the call.
void sort_range(std::span<std::int64_t> values, int first, int last, std::span<int> companion) {
  if (first >= last) return;
  const std::int64_t pivot = values[static_cast<std::size_t>((first + last) / 2)];
  int i = first;
  int j = last;
  while (true) {
    while (i < last && values[static_cast<std::size_t>(i)] > pivot) ++i;
    while (j > first && values[static_cast<std::size_t>(j)] < pivot) --j;
    if (i > j) break;
    std::swap(values[static_cast<std::size_t>(i)], values[static_cast<std::size_t>(j)]);
    std::swap(companion[static_cast<std::size_t>(i)], companion[static_cast<std::size_t>(j)]);
    ++i;
    --j;
    if (i > j) break;
  }
  if (first < j) sort_range(values, first, j, companion);
  if (i < last) sort_range(values, i, last, companion);
}

}  // namespace

void sort_counts(std::span<std::int64_t> values, std::span<int> companion) {
  sort_range(values, 0, static_cast<int>(values.size()) - 1, companion);
}

}  // namespace genotyper

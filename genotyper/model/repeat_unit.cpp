#include "genotyper/model/repeat_unit.h"

#include <algorithm>
#include <map>
#include <set>

namespace genotyper {

namespace {

constexpr double kPeriodic = 0.85;  // share of matching bases of a repeat's period
constexpr double kAgrees = 0.6;     // share of differences the repeat's period must divide
constexpr double kDivides = 0.85;   // share of differences a unit from the lengths divides
constexpr double kPeakShare = 0.2;  // of a sample's reads, for a length to count as an allele
constexpr std::int64_t kPeakDepth = 10;

}  // namespace

Periodicity repeat_periodicity(const std::vector<const HitRead*>& reads,
                               const std::vector<std::int64_t>& stacks) {
  const std::set<std::int64_t> wanted(stacks.begin(), stacks.end());
  double same[kMaxUnit + 1] = {}, compared[kMaxUnit + 1] = {};
  for (const HitRead* r : reads)
    for (const ReadHit& h : r->hits) {
      if (!wanted.count(h.stack) || h.start < 1 || h.end > static_cast<int>(r->seq.size()))
        continue;
      const std::string_view s = r->seq.substr(static_cast<std::size_t>(h.start - 1),
                                               static_cast<std::size_t>(h.end - h.start + 1));
      const auto weight = static_cast<double>(r->total);
      for (int p = 1; p <= kMaxUnit; ++p)
        for (std::size_t i = 0; i + static_cast<std::size_t>(p) < s.size(); ++i) {
          compared[p] += weight;
          if (s[i] == s[i + static_cast<std::size_t>(p)]) same[p] += weight;
        }
    }
  Periodicity out;
  for (int p = 1; p <= kMaxUnit; ++p) out.match[p] = compared[p] > 0 ? same[p] / compared[p] : 0;
  return out;
}

namespace {

// The lengths samples show as alleles, each weighted by the samples showing it.
std::map<int, double> allele_peaks(const LocusCounts& counts) {
  std::map<int, double> peaks;
  for (const std::vector<std::int64_t>& sample : counts.counts) {
    std::int64_t depth = 0;
    for (std::int64_t n : sample) depth += n;
    if (depth < kPeakDepth) continue;
    for (std::size_t j = 0; j < sample.size(); ++j)
      if (static_cast<double>(sample[j]) >= kPeakShare * static_cast<double>(depth))
        peaks[counts.lengths[j]] += 1;
  }
  return peaks;
}

}  // namespace

int inserted_period(const MeasuredLocus& locus, const LocusCounts& counts) {
  const std::map<int, double> peaks = allele_peaks(counts);
  std::vector<std::pair<double, int>> order;
  order.reserve(peaks.size());
  for (const auto& [length, w] : peaks) order.emplace_back(-w, length);
  std::sort(order.begin(), order.end());
  if (order.size() < 2) return 0;
  int shorter = std::min(order[0].second, order[1].second);
  int longer = std::max(order[0].second, order[1].second);
  // The most-read sequence of each.
  std::map<std::string_view, std::int64_t> seen[2];
  for (const MeasuredRead& m : locus.reads)
    if (m.length == shorter || m.length == longer)
      seen[m.length == longer][m.region] += m.read->total;
  std::string_view s[2];
  for (int k = 0; k < 2; ++k) {
    std::int64_t most = 0;
    for (const auto& [seq, n] : seen[k])
      if (n > most) most = n, s[k] = seq;
  }
  if (s[1].size() <= s[0].size()) return 0;
  const std::size_t extra = s[1].size() - s[0].size();
  std::size_t prefix = 0;
  while (prefix < s[0].size() && s[0][prefix] == s[1][prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < s[0].size() - prefix &&
         s[0][s[0].size() - 1 - suffix] == s[1][s[1].size() - 1 - suffix])
    ++suffix;
  // Only where the longer allele is the shorter one with bases put in at one place.
  if (prefix + suffix != s[0].size()) return 0;
  const std::string_view inserted = s[1].substr(prefix, extra);
  for (int p = 1; p <= kMaxUnit; ++p) {
    if (inserted.size() % static_cast<std::size_t>(p) != 0) continue;
    bool periodic = true;
    for (std::size_t i = 0; i + static_cast<std::size_t>(p) < inserted.size() && periodic; ++i)
      periodic = inserted[i] == inserted[i + static_cast<std::size_t>(p)];
    if (periodic) return p;
  }
  return 0;
}

int repeat_unit(const Periodicity& periodicity, const LocusCounts& counts, int inserted) {
  int period = 0;
  for (int p = 1; p <= kMaxUnit && period == 0; ++p)
    if (periodicity.match[p] >= kPeriodic) period = p;
  if (period == 0) {
    period = 2;
    for (int p = 1; p <= kMaxUnit; ++p)
      if (periodicity.match[p] > periodicity.match[period]) period = p;
  }
  const std::map<int, double> peaks = allele_peaks(counts);
  double divided[kMaxUnit + 1] = {}, pairs = 0;
  for (auto a = peaks.begin(); a != peaks.end(); ++a)
    for (auto b = std::next(a); b != peaks.end(); ++b) {
      const double w = a->second * b->second;
      pairs += w;
      for (int u = 1; u <= kMaxUnit; ++u)
        if ((b->first - a->first) % u == 0) divided[u] += w;
    }
  if (pairs == 0) return period;
  // The bases the alleles differ by hold to a shorter period than the repeat found (a
  // homopolymer varying beside an invariant dinucleotide): the stutter steps are theirs.
  if (inserted > 0 && inserted < period && divided[inserted] >= kDivides * pairs) return inserted;
  if (divided[period] >= kAgrees * pairs) return period;
  if (inserted > 0 && divided[inserted] >= kDivides * pairs) return inserted;
  for (int u = kMaxUnit; u > 1; --u)
    if (divided[u] >= kDivides * pairs) return u;
  return 1;
}

}  // namespace genotyper

#include "genotyper/model/allele_region.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>

#include "toolkit/sequence.h"

namespace genotyper {

namespace {

constexpr int kAnchor = 12;  // bases of each anchor
constexpr int kMargin = 1;   // flank bases between an anchor and the region
constexpr int kMaxMismatches = 2;
constexpr int kLeftShown = 18;  // flank lengths shown, as the stacks show them
constexpr int kRightShown = 19;
constexpr int kBesideGap = 3;  // bases between two blocks of one compound repeat

int mismatches(std::string_view a, std::string_view b, int limit) {
  int d = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && ++d > limit) return d;
  return d;
}

// The position of the best match of `anchor` in seq[from, to) (start positions), nearest to
// `near` among equals; -1 when none has at most kMaxMismatches differences.
int find_anchor(std::string_view seq, std::string_view anchor, int from, int to, int near) {
  int best = -1, best_d = kMaxMismatches + 1;
  const int last = std::min(to, static_cast<int>(seq.size()) - kAnchor);
  for (int i = std::max(0, from); i <= last; ++i) {
    const int d = mismatches(seq.substr(static_cast<std::size_t>(i), kAnchor), anchor, best_d);
    if (d < best_d || (d == best_d && best >= 0 && std::abs(i - near) < std::abs(best - near))) {
      if (d <= kMaxMismatches) best = i, best_d = d;
    }
  }
  return best;
}

// Span of the region hits of a read: first start and last end (1-based), or {0, 0}.
std::pair<int, int> region_span(const HitRead& r, const std::set<std::int64_t>& region) {
  int s = std::numeric_limits<int>::max(), e = 0;
  for (const ReadHit& h : r.hits)
    if (region.count(h.stack)) s = std::min(s, h.start), e = std::max(e, h.end);
  return e == 0 ? std::pair{0, 0} : std::pair{s, e};
}

// Candidate anchors, the most reads first.
std::vector<std::string_view> ranked(
    const std::unordered_map<std::string_view, std::int64_t>& votes) {
  std::vector<std::pair<std::int64_t, std::string_view>> order;
  order.reserve(votes.size());
  for (const auto& [k, n] : votes) order.emplace_back(-n, k);
  std::sort(order.begin(), order.end());
  std::vector<std::string_view> out;
  out.reserve(order.size());
  for (const auto& [n, k] : order) out.push_back(k);
  return out;
}

struct Span {
  const HitRead* read;
  int start, end;  // 1-based region span of the read's hits, {0, 0} without one
};

// The flank anchor for one side. The bases beside a read's region lie inside another read's
// region when a block of the repeat was too short to be found in the first read, so the anchor
// is the most-read candidate that (nearly) never falls inside a region of the reads it is found
// in.
std::string choose_anchor(const std::unordered_map<std::string_view, std::int64_t>& votes,
                          const std::vector<Span>& spans, bool right_side) {
  constexpr std::size_t kTried = 6;
  const std::vector<std::string_view> candidates = ranked(votes);
  for (std::size_t c = 0; c < candidates.size() && c < kTried; ++c) {
    std::int64_t found = 0, inside = 0;
    for (const Span& sp : spans) {
      if (sp.end == 0) continue;
      const int near = right_side ? sp.end + kMargin : sp.start - 1 - kMargin - kAnchor;
      const int at =
          find_anchor(sp.read->seq, candidates[c], 0, static_cast<int>(sp.read->seq.size()), near);
      if (at < 0) continue;
      found += sp.read->total;
      const bool overlaps = right_side ? at < sp.end : at + kAnchor > sp.start - 1;
      if (overlaps) inside += sp.read->total;
    }
    if (found > 0 && static_cast<double>(inside) <= 0.05 * static_cast<double>(found))
      return std::string(candidates[c]);
  }
  return std::string(candidates.front());
}

// Per position, the base most reads show.
class Consensus {
 public:
  explicit Consensus(int length) : votes_(static_cast<std::size_t>(length)) {}
  // Adds `bases`, aligned to the right end (left flank) or the left end (right flank).
  void add(std::string_view bases, bool right_aligned, std::int64_t weight) {
    const std::size_t n = votes_.size();
    for (std::size_t i = 0; i < bases.size() && i < n; ++i) {
      const std::size_t at = right_aligned ? n - bases.size() + i : i;
      votes_[at][code(bases[i])] += weight;
    }
  }
  std::string text() const {
    std::string out;
    for (const auto& v : votes_) {
      const auto most = std::max_element(v.begin(), v.end());
      if (*most > 0) out.push_back("ACGTN"[most - v.begin()]);
    }
    return out;
  }

 private:
  static int code(char c) { return c == 'A' ? 0 : c == 'C' ? 1 : c == 'G' ? 2 : c == 'T' ? 3 : 4; }
  std::vector<std::array<std::int64_t, 5>> votes_;
};

// Whether the read's bases after `from` repeat with `period` (at most two bases off over twice
// an anchor's length) up to the read's end or too near it for the right anchor: a repeat that
// runs on past the read, where the repeat scan finds no right flank.
bool ends_in_repeat(std::string_view seq, std::size_t period, int from) {
  constexpr auto kTail = static_cast<std::size_t>(2) * kAnchor;
  constexpr auto kGaps = static_cast<std::size_t>(kMargin) + kAnchor;
  constexpr int kOff = 2;
  if (period == 0 || period > kTail) return false;
  for (std::size_t gap = 0; gap < kGaps; ++gap) {
    if (static_cast<std::size_t>(from) + kTail + period + gap > seq.size()) return false;
    const std::size_t end = seq.size() - gap;  // the stretch's end
    int off = 0;
    for (std::size_t i = end - kTail - period; i + period < end && off <= kOff; ++i)
      off += seq[i] != seq[i + period];
    if (off <= kOff) return true;
  }
  return false;
}

}  // namespace

std::vector<std::int64_t> variable_stacks(const std::vector<const HitRead*>& reads,
                                          const std::vector<std::int64_t>& stacks) {
  if (stacks.size() == 1) return stacks;
  // Judged per motif: a flank's short repeat forms several stacks where the sequence beside it
  // differs between alleles.
  std::int64_t locus_reads = 0;
  std::map<std::string_view, std::map<int, std::int64_t>> lengths;  // motif -> length -> reads
  std::map<std::int64_t, std::string_view> motif_of;
  for (const HitRead* r : reads) {
    locus_reads += r->total;
    for (const ReadHit& h : r->hits)
      lengths[h.motif][h.end - h.start + 1] += r->total, motif_of[h.stack] = h.motif;
  }
  std::map<std::string_view, double> top_share;
  std::set<std::string_view> invariant;
  for (const auto& [motif, counts] : lengths) {
    std::int64_t total = 0, top_count = 0;
    for (const auto& [length, n] : counts) total += n, top_count = std::max(top_count, n);
    top_share[motif] = total ? static_cast<double>(top_count) / static_cast<double>(total) : 1;
    if (static_cast<double>(total) >= 0.8 * static_cast<double>(locus_reads) &&
        top_share[motif] >= 0.9)
      invariant.insert(motif);
  }
  // An invariant block right beside a varying one is part of a compound repeat, not a flank's.
  std::map<std::string_view, std::int64_t> beside, seen;
  for (const HitRead* r : reads)
    for (const ReadHit& h : r->hits) {
      if (!invariant.count(h.motif)) continue;
      seen[h.motif] += r->total;
      for (const ReadHit& o : r->hits)
        if (!invariant.count(o.motif) && o.start <= h.end + kBesideGap + 1 &&
            h.start <= o.end + kBesideGap + 1) {
          beside[h.motif] += r->total;
          break;
        }
    }
  for (const auto& [motif, n] : beside)
    if (2 * n >= seen[motif]) invariant.erase(motif);
  std::vector<std::int64_t> kept;
  for (std::int64_t s : stacks)
    if (!invariant.count(motif_of[s])) kept.push_back(s);
  if (kept.empty()) {
    // Every motif looks invariant (a locus with one allele): keep the most variable one.
    std::string_view most_variable = motif_of[stacks.front()];
    for (const auto& [motif, share] : top_share)
      if (share < top_share[most_variable]) most_variable = motif;
    for (std::int64_t s : stacks)
      if (motif_of[s] == most_variable) kept.push_back(s);
  }
  return kept;
}

MeasuredLocus measure_locus(const std::vector<const HitRead*>& reads,
                            const std::vector<std::int64_t>& region_stacks) {
  MeasuredLocus locus;
  const std::set<std::int64_t> region(region_stacks.begin(), region_stacks.end());
  std::unordered_map<std::string_view, std::int64_t> left_votes, right_votes;
  std::map<std::int64_t, std::int64_t> stack_reads;
  std::map<std::int64_t, std::string_view> motif_of;
  for (const HitRead* r : reads) {
    for (const ReadHit& h : r->hits)
      if (region.count(h.stack)) stack_reads[h.stack] += r->total, motif_of[h.stack] = h.motif;
    const auto [s, e] = region_span(*r, region);
    if (e == 0) continue;
    const int left_at = s - 1 - kMargin - kAnchor;
    const int right_at = e + kMargin;
    if (left_at < 0 || right_at + kAnchor > static_cast<int>(r->seq.size())) continue;
    left_votes[r->seq.substr(static_cast<std::size_t>(left_at), kAnchor)] += r->total;
    right_votes[r->seq.substr(static_cast<std::size_t>(right_at), kAnchor)] += r->total;
  }
  std::int64_t most = -1;
  for (const auto& [s, n] : stack_reads)
    if (n > most) most = n, locus.motif = std::string(motif_of[s]);
  if (left_votes.empty()) return locus;
  std::vector<Span> spans;
  for (const HitRead* r : reads) {
    const auto [s, e] = region_span(*r, region);
    spans.push_back({r, s, e});
  }
  const std::string left_anchor = choose_anchor(left_votes, spans, false);
  const std::string right_anchor = choose_anchor(right_votes, spans, true);

  Consensus left_consensus(kLeftShown), right_consensus(kRightShown);
  std::string reversed;
  for (const Span& span : spans) {
    const HitRead* r = span.read;
    const int s = span.start, e = span.end;
    const int near_left = s ? s - 1 - kMargin - kAnchor : 0;
    const int near_right = e ? e + kMargin : 0;
    std::string_view seq = r->seq;
    int l = -1, rpos = -1, forward_left = -1;
    for (int strand = 0; strand < 2 && rpos < 0; ++strand) {
      if (strand == 1) {
        reversed.clear();
        toolkit::reverse_seq_into(r->seq, reversed);
        seq = reversed;
      }
      l = find_anchor(seq, left_anchor, 0, static_cast<int>(seq.size()), strand ? 0 : near_left);
      if (strand == 0) forward_left = l;
      if (l < 0) continue;
      rpos = find_anchor(seq, right_anchor, l + kAnchor + 2 * kMargin, static_cast<int>(seq.size()),
                         strand ? 0 : near_right);
    }
    if (rpos < 0) {
      if (forward_left >= 0 &&
          (e > 0 ? e + kMargin + kAnchor > static_cast<int>(r->seq.size())
                 : ends_in_repeat(r->seq, locus.motif.size(), forward_left + kAnchor)))
        locus.censored.push_back(r);
      continue;
    }
    const int from = l + kAnchor + kMargin;
    const int to = rpos - kMargin;
    MeasuredRead m{
        r, to - from,
        std::string(
            seq.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from))),
        std::string(seq.substr(static_cast<std::size_t>(std::max(0, from - kLeftShown)),
                               static_cast<std::size_t>(from - std::max(0, from - kLeftShown)))),
        std::string(seq.substr(static_cast<std::size_t>(to), kRightShown))};
    left_consensus.add(m.left, true, r->total);
    right_consensus.add(m.right, false, r->total);
    locus.reads.push_back(std::move(m));
  }
  locus.left_flank = left_consensus.text();
  locus.right_flank = right_consensus.text();
  return locus;
}

}  // namespace genotyper

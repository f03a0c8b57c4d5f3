#include "genotyper/model/primer_products.h"

#include <algorithm>
#include <map>
#include <set>

#include "toolkit/sequence.h"

namespace genotyper {

namespace {

constexpr int kPrimerMismatches = 2;
constexpr int kFlankMismatches = 3;       // of the two flanks together, within one product
constexpr double kSecondShare = 0.05;     // of the pair's measured reads
constexpr std::int64_t kSampleReads = 3;  // a sample showing a product
constexpr int kSecondSamples = 3;         // samples a second product needs
constexpr std::size_t kShownLeft = 18, kShownRight = 19;
constexpr int kAnchorBases = 12;  // of the right flank, for reads without the reverse primer
constexpr int kAnchorMargin = 1;  // flank bases between the repeat and that anchor

int primer_mismatches(std::string_view primer, std::string_view seq, int limit) {
  int d = 0;
  for (std::size_t i = 0; i < primer.size(); ++i)
    if (!primer_base_matches(primer[i], seq[i]) && ++d > limit) return d;
  return d;
}

// The start of the best match of `primer` in seq[from, end), the leftmost among equals; -1
// without one of at most kPrimerMismatches differences.
int find_primer(std::string_view seq, std::string_view primer, std::size_t from) {
  int best = -1, best_d = kPrimerMismatches + 1;
  for (std::size_t i = from; i + primer.size() <= seq.size(); ++i) {
    const int d = primer_mismatches(primer, seq.substr(i, primer.size()), best_d - 1);
    if (d < best_d) best = static_cast<int>(i), best_d = d;
    if (d == 0) break;
  }
  return best;
}

// A read's flanks as a key: the bases after the forward primer, '|', and those before the reverse
// primer, up to kProductFlank each; where the read has repeat hits, only the bases outside them.
std::string flank_key(const HitRead& r, std::size_t from, std::size_t length) {
  std::size_t first = from + length, last = from;  // the repeat's span in the read, 0-based
  for (const ReadHit& h : r.hits) {
    const auto start = static_cast<std::size_t>(h.start - 1), end = static_cast<std::size_t>(h.end);
    if (start < from || end > from + length) continue;
    first = std::min(first, start), last = std::max(last, end);
  }
  if (first >= last) first = last = from + length / 2;  // no repeat found: split the region
  const std::size_t left = std::min(kProductFlank, first - from);
  const std::size_t right = std::min(kProductFlank, from + length - last);
  return std::string(r.seq.substr(from, left)) + '|' +
         std::string(r.seq.substr(from + length - right, right));
}

// Differing bases of two left flanks, compared from the forward primer on.
int left_distance(std::string_view a, std::string_view b) {
  int d = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) d += a[i] != b[i];
  return d;
}

// Differing bases of two flank keys, the left flanks compared from the forward primer on and the
// right ones up to the reverse primer.
int key_distance(std::string_view a, std::string_view b) {
  const std::size_t ca = a.find('|'), cb = b.find('|');
  const std::string_view ra = a.substr(ca + 1), rb = b.substr(cb + 1);
  int d = left_distance(a.substr(0, ca), b.substr(0, cb));
  for (std::size_t i = 1; i <= ra.size() && i <= rb.size(); ++i)
    d += ra[ra.size() - i] != rb[rb.size() - i];
  return d;
}

struct Measured {
  const HitRead* read;
  int at;  // start of the reverse primer's reverse complement
  std::string key;
};

std::string motif_of(const std::vector<const HitRead*>& reads) {
  std::map<std::string_view, std::int64_t> by_motif;
  for (const HitRead* r : reads)
    for (const ReadHit& h : r->hits) by_motif[h.motif] += r->total;
  std::string_view best = ".";
  std::int64_t most = 0;
  for (const auto& [motif, n] : by_motif)
    if (n > most) most = n, best = motif;
  return std::string(best);
}

// Where the locus's right flank, beside its repeat, stands at one distance from the reverse
// primer in the reads that hold both: that anchor and the distance, by reads; {"", 0} without.
struct RightAnchor {
  std::string anchor;  // empty: none
  int distance = 0;    // from the anchor's start to the reverse primer
  std::string flank;   // those bases, as the most-read read shows them
};
RightAnchor right_anchor(const PrimerProduct& product, std::size_t forward) {
  std::map<std::pair<std::string_view, int>, std::pair<std::int64_t, std::string_view>> votes;
  for (const MeasuredRead& m : product.measured.reads) {
    int end = 0;  // 1-based last base of the read's last repeat
    for (const ReadHit& h : m.read->hits) end = std::max(end, h.end);
    const int at = static_cast<int>(forward + m.region.size());  // the reverse primer
    const int from = end + kAnchorMargin;
    if (end == 0 || from + kAnchorBases > at) continue;
    const auto start = static_cast<std::size_t>(from);
    auto& vote = votes[{m.read->seq.substr(start, kAnchorBases), at - from}];
    vote.first += m.read->total;
    if (vote.second.empty())
      vote.second = m.read->seq.substr(start, static_cast<std::size_t>(at - from));
  }
  RightAnchor best;
  std::int64_t most = 0;
  for (const auto& [key, vote] : votes)
    if (vote.first > most)
      most = vote.first, best = {std::string(key.first), key.second, std::string(vote.second)};
  return best;
}

// Counts a read that does not measure its allele.
void censor(const HitRead& r, PrimerLocus& locus) {
  locus.censored_reads += r.total;
  for (const auto& [sample, n] : r.counts) locus.censored[static_cast<std::size_t>(sample)] += n;
}

// Left flanks of reads without the reverse primer that another product of the same primers
// carries: one left flank read alike in several samples, with a share of the reads, two or more
// bases from the locus's (read errors scatter over many flanks of few reads each).
std::vector<std::string> other_left_flanks(const std::vector<std::string>& lefts,
                                           const std::vector<const HitRead*>& reads,
                                           std::string_view main_left, std::size_t nsamples) {
  std::map<std::string_view, std::pair<std::int64_t, std::vector<std::int64_t>>> by_left;
  std::int64_t total = 0;
  for (std::size_t i = 0; i < reads.size(); ++i) {
    auto& [n, samples] = by_left[lefts[i]];
    if (samples.empty()) samples.assign(nsamples, 0);
    n += reads[i]->total;
    total += reads[i]->total;
    for (const auto& [sample, count] : reads[i]->counts)
      samples[static_cast<std::size_t>(sample)] += count;
  }
  std::vector<std::string> out;
  for (const auto& [left, entry] : by_left) {
    const auto& [n, samples] = entry;
    const auto showing = std::count_if(samples.begin(), samples.end(),
                                       [](std::int64_t c) { return c >= kSampleReads; });
    if (left_distance(main_left, left) >= 2 && showing >= kSecondSamples &&
        static_cast<double>(n) >= kSecondShare * static_cast<double>(total))
      out.emplace_back(left);
  }
  return out;
}

// Reads without the reverse primer: measured by the right flank where it is in the read (the
// allele ends before the read does, the primer after it), censored otherwise. `main_key`: the
// locus's flank key; a read whose flanks, as far as it holds them, differ from the locus's more
// than within a product, or lie nearer another product's left flank, is of another product.
void measure_unfinished(const std::vector<const HitRead*>& reads, const PrimerPair& primers,
                        std::size_t reverse_size, const std::string& main_key, PrimerLocus& locus,
                        std::size_t nsamples) {
  PrimerProduct& main = locus.products.front();
  const std::size_t from = primers.forward.size();
  const RightAnchor right = right_anchor(main, from);
  const std::string_view main_left = std::string_view(main_key).substr(0, main_key.find('|'));
  std::vector<std::string> keys, lefts;
  keys.reserve(reads.size());
  lefts.reserve(reads.size());
  for (const HitRead* r : reads) {
    keys.push_back(flank_key(*r, from, r->seq.size() - from));
    lefts.push_back(keys.back().substr(0, keys.back().find('|')));
  }
  const std::vector<std::string> others = other_left_flanks(lefts, reads, main_left, nsamples);
  for (std::size_t i = 0; i < reads.size(); ++i) {
    const HitRead* r = reads[i];
    const int left = left_distance(main_left, lefts[i]);
    if (std::any_of(others.begin(), others.end(), [&](const std::string& other) {
          return left_distance(other, lefts[i]) < left;
        })) {
      locus.other_reads += r->total;
      continue;
    }
    const int x = right.anchor.empty() || left > kFlankMismatches
                      ? -1
                      : find_primer(r->seq, right.anchor, from);
    if (left > kFlankMismatches ||
        (x >= 0 && left + left_distance(right.flank, r->seq.substr(static_cast<std::size_t>(x))) >
                       kFlankMismatches)) {
      locus.other_reads += r->total;
      continue;
    }
    if (x < 0) {
      censor(*r, locus);
      continue;
    }
    // Where the reverse primer starts.
    const std::size_t end = static_cast<std::size_t>(x) + static_cast<std::size_t>(right.distance);
    main.measured.reads.push_back(
        {r, static_cast<int>(end + reverse_size), std::string(r->seq.substr(from, end - from)),
         primers.forward.substr(primers.forward.size() -
                                std::min(kShownLeft, primers.forward.size())),
         ""});
    main.reads.push_back(r);
  }
}

}  // namespace

FlankGroups group_by_flanks(const std::vector<std::string>& keys,
                            const std::vector<const HitRead*>& reads, std::size_t nsamples) {
  // Keys by reads; each joins the first group (of more reads) within reach.
  std::map<std::string_view, std::int64_t> key_reads;
  for (std::size_t i = 0; i < keys.size(); ++i) key_reads[keys[i]] += reads[i]->total;
  std::vector<std::pair<std::int64_t, std::string_view>> order_keys;
  order_keys.reserve(key_reads.size());
  for (const auto& [key, n] : key_reads) order_keys.emplace_back(-n, key);
  std::sort(order_keys.begin(), order_keys.end());
  std::vector<std::string_view> heads;
  std::map<std::string_view, std::size_t> group_of;
  for (const auto& [n, key] : order_keys) {
    std::size_t g = 0;
    while (g < heads.size() && key_distance(heads[g], key) > kFlankMismatches) ++g;
    if (g == heads.size()) heads.push_back(key);
    group_of[key] = g;
  }
  std::vector<std::int64_t> group_reads(heads.size(), 0);
  std::vector<std::vector<std::int64_t>> group_samples(heads.size(),
                                                       std::vector<std::int64_t>(nsamples, 0));
  std::int64_t total = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::size_t g = group_of[keys[i]];
    group_reads[g] += reads[i]->total;
    total += reads[i]->total;
    for (const auto& [sample, n] : reads[i]->counts)
      group_samples[g][static_cast<std::size_t>(sample)] += n;
  }
  // The locus is the group of most reads; a second product needs reads of its own in several
  // samples.
  std::vector<std::size_t> order(heads.size());
  for (std::size_t g = 0; g < order.size(); ++g) order[g] = g;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return group_reads[a] > group_reads[b]; });
  FlankGroups out;
  std::vector<int> product_of(heads.size(), -1);
  for (std::size_t rank = 0; rank < order.size(); ++rank) {
    const std::size_t g = order[rank];
    const int samples =
        static_cast<int>(std::count_if(group_samples[g].begin(), group_samples[g].end(),
                                       [](std::int64_t n) { return n >= kSampleReads; }));
    if (rank == 0 ||
        (static_cast<double>(group_reads[g]) >= kSecondShare * static_cast<double>(total) &&
         samples >= kSecondSamples))
      product_of[g] = out.products++;
    else
      out.other_reads += group_reads[g];
  }
  if (!order.empty()) out.main_key = std::string(heads[order.front()]);
  out.product.reserve(keys.size());
  for (const std::string& key : keys) out.product.push_back(product_of[group_of[key]]);
  return out;
}

std::size_t primer_of(std::string_view seq, const PrimerTable& primers) {
  std::size_t p = 0;
  for (; p < primers.size(); ++p) {
    const std::string& f = primers[p].forward;
    if (seq.size() >= f.size() &&
        primer_mismatches(f, seq.substr(0, f.size()), kPrimerMismatches) <= kPrimerMismatches)
      break;
  }
  return p;
}

std::vector<PrimerLocus> measure_by_primers(const std::vector<HitRead>& reads,
                                            const PrimerTable& primers, std::size_t nsamples,
                                            std::int64_t& unmatched) {
  std::vector<std::string> reverse_rc(primers.size());
  for (std::size_t p = 0; p < primers.size(); ++p)
    toolkit::reverse_seq_into(primers[p].reverse, reverse_rc[p]);
  std::vector<PrimerLocus> loci(primers.size());
  std::vector<std::vector<Measured>> measured(primers.size());
  std::vector<std::int64_t> pair_reads(primers.size(), 0);
  std::vector<std::vector<const HitRead*>> unfinished(primers.size());  // no reverse primer
  for (std::size_t p = 0; p < primers.size(); ++p) {
    loci[p].primer = p;
    loci[p].censored.assign(nsamples, 0);
  }
  for (const HitRead& r : reads) {
    const std::size_t p = primer_of(r.seq, primers);
    if (p == primers.size()) {
      unmatched += r.total;
      continue;
    }
    PrimerLocus& locus = loci[p];
    pair_reads[p] += r.total;
    const std::size_t from = primers[p].forward.size();
    const int at = find_primer(r.seq, reverse_rc[p], from);
    if (at < 0) {
      unfinished[p].push_back(&r);
      continue;
    }
    const std::size_t length = static_cast<std::size_t>(at) - from;
    if (length < kShortProduct) {
      locus.short_reads += r.total;
      continue;
    }
    measured[p].push_back({&r, at, flank_key(r, from, length)});
  }
  std::vector<PrimerLocus> out;
  for (std::size_t p = 0; p < primers.size(); ++p) {
    PrimerLocus& locus = loci[p];
    if (pair_reads[p] == 0) continue;
    std::vector<std::string> keys;
    std::vector<const HitRead*> key_reads;
    keys.reserve(measured[p].size());
    key_reads.reserve(measured[p].size());
    for (const Measured& m : measured[p]) keys.push_back(m.key), key_reads.push_back(m.read);
    const FlankGroups groups = group_by_flanks(keys, key_reads, nsamples);
    locus.products.resize(static_cast<std::size_t>(groups.products));
    locus.other_reads += groups.other_reads;
    const std::string shown_left = primers[p].forward.substr(
        primers[p].forward.size() - std::min(kShownLeft, primers[p].forward.size()));
    for (std::size_t i = 0; i < measured[p].size(); ++i) {
      const Measured& m = measured[p][i];
      const int product = groups.product[i];
      if (product < 0) continue;
      PrimerProduct& pr = locus.products[static_cast<std::size_t>(product)];
      const std::size_t from = primers[p].forward.size();
      const auto at = static_cast<std::size_t>(m.at);
      pr.measured.reads.push_back({m.read, static_cast<int>(at + reverse_rc[p].size()),
                                   std::string(m.read->seq.substr(from, at - from)), shown_left,
                                   std::string(m.read->seq.substr(at, kShownRight))});
      pr.reads.push_back(m.read);
    }
    if (!locus.products.empty())
      for (const HitRead* r : locus.products.front().reads) locus.spanning_reads += r->total;
    if (locus.products.empty())
      for (const HitRead* r : unfinished[p]) censor(*r, locus);
    else
      measure_unfinished(unfinished[p], primers[p], reverse_rc[p].size(), groups.main_key, locus,
                         nsamples);
    for (PrimerProduct& pr : locus.products) {
      // The flanks shown: those of the product's most-read read.
      const MeasuredRead* top = nullptr;
      for (const MeasuredRead& m : pr.measured.reads)
        if (!top || m.read->total > top->read->total) top = &m;
      if (top) {
        const std::size_t half = top->region.size() / 2;
        pr.measured.left_flank = top->region.substr(0, std::min(kShownLeft, half));
        pr.measured.right_flank =
            top->region.substr(top->region.size() - std::min(kShownRight, half));
      }
      pr.measured.motif = motif_of(pr.reads);
    }
    out.push_back(std::move(locus));
  }
  return out;
}

}  // namespace genotyper

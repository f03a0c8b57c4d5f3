#include "simulator/real_shapes.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "simulator/design_draws.h"
#include "simulator/genotyper_scan.h"
#include "simulator/sequence_measures.h"

namespace simulator {

namespace {

constexpr std::string_view kConfusion = "motif confusion";
constexpr std::string_view kHomopolymer = "homopolymer";
constexpr std::string_view kLong = "long alleles";
constexpr std::string_view kShort = "short allele";

// `count` distinct values from [lo, hi], increasing.
std::vector<int> distinct_between(Rng& rng, int lo, int hi, int count) {
  std::vector<int> range;
  for (int k = lo; k <= hi; ++k) range.push_back(k);
  for (std::size_t i = range.size(); i > 1; --i)
    std::swap(range[i - 1], range[rng.below(static_cast<std::uint32_t>(i))]);
  range.resize(std::min(range.size(), static_cast<std::size_t>(count)));
  std::sort(range.begin(), range.end());
  return range;
}

void draw_frequencies(Rng& rng, Locus& l) {
  l.frequency.clear();
  double total = 0;
  for (std::size_t i = 0; i < l.alleles.size(); ++i) {
    l.frequency.push_back(0.2 + rng.exponential());
    total += l.frequency.back();
  }
  for (double& f : l.frequency) f /= total;
}

void clear_old_shapes(Locus& l) {
  l.second_unit.clear();
  l.second_units.clear();
  l.interruption = -1;
  l.interrupt_unit.clear();
  l.flank_repeat_at = -1;
  l.flank_repeat_length = 0;
  l.variant_at = -1;
  l.variant.clear();
}

// A copy of `flank` with about 8 % of its bases changed, at least two.
std::string diverged(Rng& rng, const std::string& flank) {
  for (;;) {
    std::string out = flank;
    int changed = 0;
    for (char& base : out)
      if (rng.chance(0.08)) base = other_base(rng, base), ++changed;
    if (changed >= 2) return out;
  }
}

// A duplicate of the locus elsewhere in the genome, amplified by the same primers: flanks that
// differ from the locus's in a few bases, mostly the same unit, lengths of its own. None where
// the read leaves no room for lengths clear of the locus's.
std::optional<Locus> make_paralog(Rng& rng, const Settings& settings, const Locus& l) {
  Locus p;
  p.name = l.name;
  p.forward_primer = l.forward_primer;
  p.reverse_primer = l.reverse_primer;
  p.reverse_primer_rc = l.reverse_primer_rc;
  const int fp = static_cast<int>(p.forward_primer.size());
  const bool same_unit = l.real_shape.empty() && l.second_unit.empty() && l.unit.size() >= 2;
  for (int attempt = 0; attempt < 10000; ++attempt) {
    const int u =
        same_unit && rng.chance(0.75) ? static_cast<int>(l.unit.size()) : rng.between(2, 4);
    p.unit = u == static_cast<int>(l.unit.size()) && same_unit ? l.unit : draw_unit(rng, u);
    p.motif = canonical_motif(p.unit);
    p.left_flank = diverged(rng, l.left_flank);
    p.right_flank = diverged(rng, l.right_flank);
    const int kmax =
        room_for_repeat(settings.read_length, fp, static_cast<int>(p.left_flank.size())) / u - 1;
    // A few units above the locus's longest allele or below its shortest, or where the read
    // leaves room for neither, anywhere clear of the locus.
    const int count = rng.chance(0.5) ? 1 : rng.between(2, 3);  // half the paralogs do not vary
    const int shortest = l.region_bases(0), longest = l.region_bases(l.alleles.size() - 1);
    const double side = rng.uniform();
    const int kmin = side < 0.4   ? (longest + rng.between(4, 12)) / u + 1
                     : side < 0.8 ? (shortest - rng.between(4, 12)) / u - count - 1
                                  : rng.between(4, std::max(4, kmax - 4));
    if (kmin < 4 || kmin + 4 > kmax) continue;
    p.alleles = distinct_between(rng, kmin, kmin + 4, count);
    draw_frequencies(rng, p);
    p.stutter = draw_stutter(rng, u, settings.stutter_scale);
    // Its own lengths between the primers, clear of the locus's.
    const bool above = p.amplicon_bases(0) > l.amplicon_bases(l.alleles.size() - 1) + 3;
    const bool below = p.amplicon_bases(p.alleles.size() - 1) + 3 < l.amplicon_bases(0);
    if ((above || below) && scans_cleanly(p)) return p;
  }
  return std::nullopt;
}

double beta_with_mean(Rng& rng, double mean, double spread) {
  const double total = 1 / spread - 1;
  return rng.beta(mean * total, (1 - mean) * total);
}

}  // namespace

int read_reach(int read_length) {
  return read_length - kIndexLength - static_cast<int>(kM13Forward.size());
}

bool read_measures(const Locus& l, std::size_t i, int read_length) {
  return static_cast<int>(l.forward_primer.size() + l.left_flank.size()) + l.region_bases(i) +
             kMeasuredTail <=
         read_reach(read_length);
}

int draw_real_shape(Rng& rng, const Settings& settings, int left, Locus& l) {
  const bool confusion = rng.chance(settings.motif_confusion);
  const bool homopolymer = rng.chance(settings.homopolymer_locus);
  const bool long_alleles = rng.chance(settings.long_alleles);
  const bool short_allele = rng.chance(settings.short_alleles);
  l.real_shape.clear();
  l.region_prefix.clear();
  l.region_suffix.clear();
  l.short_alleles = 0;
  const int u = static_cast<int>(l.unit.size());
  if (confusion) {
    // A dinucleotide with few alleles, beside a stretch of a pentamer-like unit.
    if (u != 2) {
      l.unit = draw_unit(rng, 2);
      l.motif = canonical_motif(l.unit);
      l.stutter = draw_stutter(rng, 2, settings.stutter_scale);
    }
    const int kmin = rng.between(5, 8);
    l.alleles = distinct_between(rng, kmin, kmin + 5, rng.between(2, 4));
    draw_frequencies(rng, l);
    l.real_shape = kConfusion;
    redraw_real_parts(rng, l);
  } else if (homopolymer) {
    // A(n) with n varying, then an invariant (AC)5.
    const char base = kBases[rng.below(4)];
    const char other = other_base(rng, base);
    l.unit.assign(1, base);
    l.motif = canonical_motif(l.unit);
    for (int k = 0; k < 5; ++k) l.region_suffix += std::string{base, other};
    const int nmin = rng.between(8, 10);
    l.alleles = distinct_between(rng, nmin, nmin + 6, rng.between(2, 4));
    draw_frequencies(rng, l);
    l.stutter = settings.stutter_scale * (0.05 + 0.10 * rng.uniform());
    l.real_shape = kHomopolymer;
  } else if (long_alleles) {
    // Alleles whose whole amplicon the forward read holds, and alleles followed by fewer than
    // 16 read bases, so that the read does not measure them; sometimes one between.
    const int right = rng.between(20, 30);
    const int before = static_cast<int>(l.forward_primer.size()) + left;
    const int reach = read_reach(settings.read_length);
    const int whole = (reach - before - right - static_cast<int>(l.reverse_primer.size())) / u;
    const int measured = (reach - before - kMeasuredTail) / u;
    const int least = u == 2 ? 6 : u == 3 ? 5 : 4;
    if (whole - 2 >= least) {
      std::vector<int> alleles =
          distinct_between(rng, std::max(least, whole - 3), whole, rng.between(2, 3));
      if (rng.chance(0.5)) alleles.push_back(rng.between(whole + 1, measured));
      for (int k : distinct_between(rng, measured + 1, measured + 6, rng.between(2, 3)))
        alleles.push_back(k);
      l.alleles = alleles;
      draw_frequencies(rng, l);
      l.real_shape = kLong;
      clear_old_shapes(l);
      return right;
    }
  } else if (short_allele) {
    // A very short allele, (CT)5 or (AC)4 for a dinucleotide, below the usual ones.
    const int units = u == 2 ? rng.between(4, 5) : u == 3 ? 3 : 2;
    if (units < l.alleles.front() - 1) {
      const double share = 0.2 + 0.15 * rng.uniform();
      l.alleles.insert(l.alleles.begin(), units);
      for (double& f : l.frequency) f *= 1 - share;
      l.frequency.insert(l.frequency.begin(), share);
      l.short_alleles = 1;
      l.real_shape = kShort;
    }
  }
  if (!l.real_shape.empty()) clear_old_shapes(l);
  return 0;
}

void redraw_real_parts(Rng& rng, Locus& l) {
  if (l.real_shape != kConfusion) return;
  // (XYXYZ)2 or (XYXYZ)3 beside (XY)n: the scan names the repeat with the pentamer or a
  // unit it cannot name.
  char third = 'N';
  do third = kBases[rng.below(4)];
  while (third == l.unit[0] || third == l.unit[1]);
  std::string stretch;
  for (int k = rng.between(2, 3); k > 0; --k) stretch += l.unit + l.unit + third;
  l.region_prefix.clear();
  l.region_suffix.clear();
  (rng.chance(0.75) ? l.region_prefix : l.region_suffix) = stretch;
}

bool real_scans_cleanly(const Locus& l) {
  const int start = static_cast<int>(l.forward_primer.size() + l.left_flank.size()) + 1;
  const bool confusion = l.real_shape == kConfusion;
  // The scan may take a base or two of a flank into a confused repeat; the region measured
  // between the flanks is the same.
  const int slack = confusion ? 3 : 0;
  std::string amplicon;
  for (std::size_t i = 0; i < l.alleles.size(); ++i)
    for (int delta = -2; delta <= 1; ++delta) {
      if (l.alleles[i] + delta < 1) continue;
      amplicon = l.forward_primer + l.left_flank;
      l.append_region(i, delta, amplicon);
      amplicon += l.right_flank_of(i);
      amplicon += l.reverse_primer_rc;
      const int end = start + l.region_bases(i, delta) - 1;
      const std::vector<RepeatHit> hits = scan_repeats(amplicon);
      for (const RepeatHit& h : hits)
        if (h.start < start - slack || h.end > end + slack) return false;
      if (confusion) {
        if (hits.empty()) return false;
        for (const RepeatHit& h : hits)
          if (h.unit == 2 && h.motif != "unk") return false;
      } else if (l.real_shape != kHomopolymer && static_cast<int>(i) >= l.short_alleles) {
        if (hits.size() != 1 || hits[0].start != start || hits[0].end != end) return false;
      }
    }
  return true;
}

void draw_real_products(const Settings& settings, int number, Design& d) {
  Rng rng(mix_seed(settings.seed, 0x9a7a000 + static_cast<std::uint64_t>(number)));
  Locus& l = d.loci[static_cast<std::size_t>(number - 1)];
  // 80 to 90 % of the locus's molecules are primer dimers.
  if (rng.chance(settings.dimer_locus)) l.dimer_share = 0.8 + 0.1 * rng.uniform();
  if (rng.chance(settings.paralog)) {
    const double share = 0.25 + 0.25 * rng.uniform();
    std::optional<Locus> p = make_paralog(rng, settings, l);
    if (!p) return;
    l.paralog = static_cast<int>(d.paralogs.size());
    l.paralog_share = share;
    d.paralogs.push_back(std::move(*p));
  }
}

void draw_real_cells(const Settings& settings, Design& d) {
  const std::size_t nloci = d.loci.size();
  const std::size_t ncells = d.cell_weight.size();
  if (!d.paralogs.empty()) {
    // The paralog is present in 95 % of the samples, Hardy-Weinberg among them.
    d.paralog_genotype.assign(ncells, {-1, -1});
    Rng rng(mix_seed(settings.seed, 0x9a7b000));
    for (std::size_t c = 0; c < ncells; ++c) {
      const Locus& l = d.loci[c % nloci];
      if (l.paralog < 0 || !rng.chance(0.95)) continue;
      const Locus& p = d.paralogs[static_cast<std::size_t>(l.paralog)];
      const AliasTable pick(p.frequency);
      int a = static_cast<int>(pick.draw(rng));
      int b = static_cast<int>(pick.draw(rng));
      if (b < a) std::swap(a, b);
      d.paralog_genotype[c] = {a, b};
    }
  }
  if (settings.overdispersion > 0) {
    // Shares and stutter rates drawn per sample and locus from beta distributions around the
    // even share and the locus's rate: the reads are beta-binomial.
    Rng rng(mix_seed(settings.seed, 0x0d15000));
    d.cell_stutter.resize(ncells);
    for (std::size_t c = 0; c < ncells; ++c) {
      d.first_share[c] = beta_with_mean(rng, 0.5, settings.overdispersion);
      const double rate = d.loci[c % nloci].stutter;
      d.cell_stutter[c] = rate > 0 ? beta_with_mean(rng, rate, settings.overdispersion) : 0;
    }
  }
  if (settings.weak_alleles > 0) {
    // A heterozygote's second allele expected at 2 to 6 reads, where the cell has reads enough.
    Rng rng(mix_seed(settings.seed, 0x3ea4000));
    double total = 0;
    for (double w : d.cell_weight) total += w;
    const double ssr_pairs =
        static_cast<double>(settings.pairs) * (1 - settings.offtarget - settings.dimer);
    for (std::size_t c = 0; c < ncells; ++c) {
      const Locus& l = d.loci[c % nloci];
      if (d.genotype[c][0] == d.genotype[c][1] || !rng.chance(settings.weak_alleles)) continue;
      double expected = ssr_pairs * d.cell_weight[c] / total * (1 - l.dimer_share);
      if (l.paralog >= 0 && d.paralog_genotype[c][0] >= 0) expected *= 1 - l.paralog_share;
      const double reads = 2 + 4 * rng.uniform();
      const bool first_weak = rng.chance(0.5);
      if (expected < 4 * reads) continue;
      d.first_share[c] = first_weak ? reads / expected : 1 - reads / expected;
    }
  }
}

}  // namespace simulator

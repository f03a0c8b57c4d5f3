#include "simulator/model.h"

#include <algorithm>
#include <cstdio>

#include "simulator/design_draws.h"
#include "simulator/genotyper_scan.h"
#include "simulator/real_shapes.h"
#include "simulator/sequence_measures.h"
#include "toolkit/fatal.h"

namespace simulator {

// Unit length: dinucleotides most common.
int draw_unit_length(Rng& rng) {
  const double u = rng.uniform();
  return u < 0.5 ? 2 : u < 0.7 ? 3 : u < 0.9 ? 4 : 5;
}

std::string draw_unit(Rng& rng, int length) {
  std::string unit;
  do {
    unit.clear();
    append_random_bases(rng, length, unit);
  } while (!is_primitive(unit) || longest_run(unit) == length);
  return unit;
}

// Shortest allele (units) so that one error inside the repeat still leaves it found.
int least_units(Rng& rng, int unit_length) {
  switch (unit_length) {
    case 2: return rng.between(8, 11);
    case 3: return rng.between(6, 8);
    case 4: return rng.between(5, 7);
    default: return rng.between(4, 5);
  }
}

int most_alleles(int unit_length) { return unit_length == 2 ? 7 : unit_length == 5 ? 4 : 5; }

double draw_stutter(Rng& rng, int unit_length, double scale) {
  const double lo[] = {0, 0, 0.10, 0.04, 0.02, 0.01};
  const double hi[] = {0, 0, 0.25, 0.08, 0.05, 0.03};
  return scale * (lo[unit_length] + (hi[unit_length] - lo[unit_length]) * rng.uniform());
}

namespace {

std::string with_repeat(const Locus& l, int units) {
  std::string s = l.forward_primer + l.left_flank;
  for (int i = 0; i < units; ++i) s += l.unit;
  return s + l.right_flank + l.reverse_primer_rc;
}

}  // namespace

// Every length a molecule of the locus can carry (stutter included) must scan as exactly one
// repeat with exactly its bounds.
bool scans_cleanly(const Locus& l) {
  const int start = static_cast<int>(l.forward_primer.size() + l.left_flank.size()) + 1;
  const int u = static_cast<int>(l.unit.size());
  for (int units = l.alleles.front() - 2; units <= l.alleles.back() + 1; ++units) {
    const std::vector<RepeatHit> hits = scan_repeats(with_repeat(l, units));
    if (hits.size() != 1 || hits[0].start != start || hits[0].end != start + units * u - 1 ||
        hits[0].unit != u)
      return false;
  }
  return true;
}

namespace {

constexpr int kDraws = 1000000;  // attempts before a design is declared impossible

// Indexes: 8 bases, balanced, no run of three, and at least 3 edits from every other index
// (edits, not only substitutions, so an index that lost or gained a base stays nearest to
// its own).
std::vector<std::string> make_index_sequences(Rng& rng, int count) {
  std::vector<std::string> accepted;
  std::string candidate;
  for (int draw = 0; draw < kDraws && static_cast<int>(accepted.size()) < count; ++draw) {
    candidate.clear();
    append_random_bases(rng, kIndexLength, candidate);
    const int gc = gc_count(candidate);
    if (gc < 3 || gc > 5 || longest_run(candidate) >= 3) continue;
    bool far = true;
    for (const std::string& other : accepted)
      if (hamming_distance(candidate, other) < 3 || edit_distance(candidate, other) < 3) {
        far = false;
        break;
      }
    if (far) accepted.push_back(candidate);
  }
  if (static_cast<int>(accepted.size()) < count)
    toolkit::dief(1, "ampsim: cannot find %d indexes of %d bases at least 3 edits apart\n", count,
                  kIndexLength);
  return accepted;
}

bool far_from_all(const std::string& s, const std::vector<std::string>& others, int distance) {
  for (const std::string& o : others)
    if (edit_distance(s, o) < distance) return false;
  return true;
}

std::string make_primer(Rng& rng, std::vector<std::string>& taken) {
  std::string p;
  for (int draw = 0; draw < kDraws; ++draw) {
    p.clear();
    append_random_bases(rng, rng.between(18, 22), p);
    const double gc = static_cast<double>(gc_count(p)) / static_cast<double>(p.size());
    if (gc < 0.4 || gc > 0.6 || longest_run(p) >= 4) continue;
    if (!scan_repeats(p).empty()) continue;
    const std::string rc = reverse_complement(p);
    if (!far_from_all(p, taken, 8) || !far_from_all(rc, taken, 8)) continue;
    taken.push_back(p);
    taken.push_back(rc);
    return p;
  }
  toolkit::die(1, "ampsim: cannot design distinct primers\n");
}

// A shaped locus may scan as several repeats, but every repeat found must lie inside the region
// between the flanks or be the flank's own short repeat, the region's first repeat must start
// where the region starts, and where the region's last block is long enough to be found it must
// end where the region ends, which at least one allele must show: so the region between the
// flanks is what the reads can measure.
bool shaped_scans_cleanly(const Locus& l) {
  const int start = static_cast<int>(l.forward_primer.size() + l.left_flank.size()) + 1;
  const int u2 = static_cast<int>(l.second_unit.size());
  bool end_seen = false;  // some allele shows where the region ends
  for (std::size_t i = 0; i < l.alleles.size(); ++i)
    for (int delta = -2; delta <= 1; ++delta) {
      std::string amplicon = l.forward_primer + l.left_flank;
      l.append_region(i, delta, amplicon);
      amplicon += l.right_flank_of(i);
      amplicon += l.reverse_primer_rc;
      const int end = start + l.region_bases(i, delta) - 1;
      const int flank_from = l.flank_repeat_at < 0 ? -1 : end + 1 + l.flank_repeat_at;
      const int flank_to = flank_from + l.flank_repeat_length - 1;
      bool starts = false, ends = false, flank_found = l.flank_repeat_at < 0;
      for (const RepeatHit& h : scan_repeats(amplicon)) {
        if (h.start >= start && h.end <= end) {
          starts |= h.start == start;
          ends |= h.end == end;
        } else if (flank_from > 0 && h.start >= flank_from && h.end <= flank_to) {
          flank_found = true;
        } else {
          return false;
        }
      }
      const int last_block = l.second_unit.empty() ? 0 : l.second_units[i] * u2;
      if (!starts || !flank_found || (!ends && (l.second_unit.empty() || last_block >= 12)))
        return false;
      end_seen |= ends && delta == 0;
    }
  return end_seen;
}

// Draws the shapes of a locus whose first block's alleles are known; `room` is the longest
// region a read can cover.
void draw_shapes(Rng& rng, const Settings& settings, int room, Locus& l) {
  const int u = static_cast<int>(l.unit.size());
  l.second_unit.clear();
  l.second_units.clear();
  l.interruption = -1;
  l.interrupt_unit.clear();
  if (rng.chance(settings.compound)) {
    do l.second_unit = draw_unit(rng, u);
    while (canonical_motif(l.second_unit) == l.motif);
    for (int units : l.alleles) {
      const int most = std::min(7, (room - (units + 1) * u) / u);
      l.second_units.push_back(most < 2 ? 0 : rng.between(2, most));
    }
  }
  if (rng.chance(settings.interrupted) && l.alleles.front() >= 6) {
    l.interruption = l.alleles.front() / 2;
    l.interrupt_unit = l.unit;
    const auto at = static_cast<std::size_t>(rng.below(static_cast<std::uint32_t>(u)));
    l.interrupt_unit[at] = other_base(rng, l.interrupt_unit[at]);
  }
  l.flank_repeat_at = rng.chance(settings.flank_repeat) ? rng.between(6, 10) : -1;
  l.flank_repeat_length = 0;
  l.variant_at = rng.chance(settings.flank_variant) ? rng.between(2, 17) : -1;
  l.variant.clear();
  if (l.variant_at >= 0)
    for (std::size_t i = 0; i < l.alleles.size(); ++i) l.variant.push_back(rng.chance(0.5));
}

// Puts the shapes that live in the right flank into freshly drawn flanks.
void shape_flanks(Rng& rng, Locus& l) {
  if (l.flank_repeat_at >= 0) {
    std::string unit;
    do unit = draw_unit(rng, 5);
    while (canonical_motif(unit) == l.motif);
    l.flank_repeat_length = 15;
    for (std::size_t k = 0; k < 3; ++k)
      l.right_flank.replace(static_cast<std::size_t>(l.flank_repeat_at) + 5 * k, 5, unit);
  }
  if (l.variant_at >= 0) {
    l.variant_flank = l.right_flank;
    char& base = l.variant_flank[static_cast<std::size_t>(l.variant_at)];
    base = l.variant_base = other_base(rng, base);
  }
}

Locus make_locus(Rng& rng, const Settings& settings, int number,
                 std::vector<std::string>& primers) {
  Locus l;
  char name[32];
  std::snprintf(name, sizeof name, "SSR%02d", number);
  l.name = name;
  l.forward_primer = make_primer(rng, primers);
  l.reverse_primer = make_primer(rng, primers);
  l.reverse_primer_rc = reverse_complement(l.reverse_primer);
  // Shapes come from a stream of their own, so that without them the design is unchanged.
  Rng shapes(mix_seed(settings.seed, 0x5ba9e00 + static_cast<std::uint64_t>(number)));
  Rng real(mix_seed(settings.seed, 0x7ea1000 + static_cast<std::uint64_t>(number)));
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const int u = draw_unit_length(rng);
    l.unit = draw_unit(rng, u);
    l.motif = canonical_motif(l.unit);
    const int left = rng.between(30, 40);
    const int kmin = least_units(rng, u);
    // Stutter may add a unit; the read must still cover the repeat and 16 bases after it.
    const int kmax_room =
        room_for_repeat(settings.read_length, static_cast<int>(l.forward_primer.size()), left) / u -
        1;
    const int wanted = rng.between(2, most_alleles(u));
    const int span = std::min(kmax_room - kmin, wanted - 1 + rng.between(0, 2));
    if (span < 1) continue;
    std::vector<int> range;
    for (int k = kmin; k <= kmin + span; ++k) range.push_back(k);
    for (std::size_t i = range.size(); i > 1; --i)
      std::swap(range[i - 1], range[rng.below(static_cast<std::uint32_t>(i))]);
    range.resize(static_cast<std::size_t>(std::min<int>(wanted, static_cast<int>(range.size()))));
    std::sort(range.begin(), range.end());
    l.alleles = range;
    l.frequency.clear();
    double total = 0;
    for (std::size_t i = 0; i < l.alleles.size(); ++i) {
      const double w = 0.2 + rng.exponential();
      l.frequency.push_back(w);
      total += w;
    }
    for (double& f : l.frequency) f /= total;
    l.stutter = draw_stutter(rng, u, settings.stutter_scale);
    if (settings.shaped())
      draw_shapes(
          shapes, settings,
          room_for_repeat(settings.read_length, static_cast<int>(l.forward_primer.size()), left),
          l);
    const int right = settings.real_shaped() ? draw_real_shape(real, settings, left, l) : 0;
    // Flanks are redrawn until the repeat reads as itself and the amplicon holds no other SSR.
    for (int flank_attempt = 0; flank_attempt < 200; ++flank_attempt) {
      l.left_flank.clear();
      l.right_flank.clear();
      append_random_bases(rng, left, l.left_flank);
      append_random_bases(rng, right > 0 ? right : rng.between(30, 80), l.right_flank);
      if (!l.real_shape.empty()) {
        redraw_real_parts(real, l);
        if (real_scans_cleanly(l)) return l;
      } else if (!settings.shaped()) {
        if (scans_cleanly(l)) return l;
      } else {
        shape_flanks(shapes, l);
        if (shaped_scans_cleanly(l)) return l;
      }
    }
  }
  toolkit::dief(1, "ampsim: cannot design locus %s for reads of %d bases\n", l.name.c_str(),
                settings.read_length);
}

std::array<int, 2> draw_genotype(Rng& rng, const Locus& l) {
  const AliasTable pick(l.frequency);
  int a = static_cast<int>(pick.draw(rng));
  int b = static_cast<int>(pick.draw(rng));
  if (l.region_bases(static_cast<std::size_t>(b)) < l.region_bases(static_cast<std::size_t>(a)))
    std::swap(a, b);
  return {a, b};
}

}  // namespace

void Locus::append_region(std::size_t i, int delta, std::string& out) const {
  const int units = alleles[i] + delta;
  out.append(region_prefix);
  for (int k = 0; k < units; ++k) out.append(k == interruption ? interrupt_unit : unit);
  if (!second_unit.empty())
    for (int k = 0; k < second_units[i]; ++k) out.append(second_unit);
  out.append(region_suffix);
}

int Locus::region_bases(std::size_t i, int delta) const {
  const int first = (alleles[i] + delta) * static_cast<int>(unit.size());
  return first +
         (second_unit.empty() ? 0 : second_units[i] * static_cast<int>(second_unit.size())) +
         static_cast<int>(region_prefix.size() + region_suffix.size());
}

int room_for_repeat(int read_length, int primer_length, int left_flank_length) {
  // One base of margin for an index that gained a base, 16 bases behind the repeat that the
  // genotyper needs, and 6 more for sequencing indels.
  const int after_primer_start =
      read_length - (kIndexLength + 1) - static_cast<int>(kM13Forward.size());
  return after_primer_start - primer_length - left_flank_length - 16 - 6;
}

Design make_design(const Settings& settings) {
  Design d;
  Rng rng(mix_seed(settings.seed, 0xde5167));
  const std::vector<std::string> index_seqs =
      make_index_sequences(rng, settings.forward_indexes + settings.reverse_indexes);
  char name[32];
  for (int i = 0; i < settings.forward_indexes; ++i) {
    std::snprintf(name, sizeof name, "F%02d", i + 1);
    d.forward.push_back({name, index_seqs[static_cast<std::size_t>(i)]});
  }
  for (int i = 0; i < settings.reverse_indexes; ++i) {
    std::snprintf(name, sizeof name, "R%02d", i + 1);
    d.reverse.push_back({name, index_seqs[static_cast<std::size_t>(settings.forward_indexes) + i]});
  }
  const int combinations = settings.forward_indexes * settings.reverse_indexes;
  const int nsamples = settings.samples > 0 ? settings.samples : combinations;
  for (int s = 0; s < nsamples; ++s) {
    std::snprintf(name, sizeof name, nsamples < 100 ? "S%02d" : "S%03d", s + 1);
    d.samples.push_back({name, s / settings.reverse_indexes, s % settings.reverse_indexes});
  }
  std::vector<std::string> primers{std::string(kM13Forward), std::string(kM13Reverse),
                                   reverse_complement(kM13Forward),
                                   reverse_complement(kM13Reverse)};
  for (int i = 0; i < settings.loci; ++i)
    d.loci.push_back(make_locus(rng, settings, i + 1, primers));
  if (settings.real_shaped())
    for (int i = 0; i < settings.loci; ++i) draw_real_products(settings, i + 1, d);

  // Uneven depth: each sample and each locus amplifies with its own efficiency, each
  // combination varies around their product, and some combinations fail outright.
  std::vector<double> sample_factor, locus_factor;
  for (int s = 0; s < nsamples; ++s) sample_factor.push_back(rng.lognormal(0.35));
  for (int l = 0; l < settings.loci; ++l) locus_factor.push_back(rng.lognormal(0.35));
  for (int s = 0; s < nsamples; ++s)
    for (int l = 0; l < settings.loci; ++l) {
      const Locus& locus = d.loci[static_cast<std::size_t>(l)];
      d.genotype.push_back(draw_genotype(rng, locus));
      const double x = rng.uniform();
      // Balance: the longer allele's molecules over the shorter's.
      const double balance = settings.min_balance + (1 - settings.min_balance) * x;
      d.first_share.push_back(settings.min_balance > 0 ? 1 / (1 + balance)
                                                       : 0.5 + settings.imbalance * (2 * x - 1));
      const double noise = rng.lognormal(0.3);
      const bool failed = rng.chance(settings.dropout);
      d.cell_weight.push_back(failed ? 0.0
                                     : sample_factor[static_cast<std::size_t>(s)] *
                                           locus_factor[static_cast<std::size_t>(l)] * noise);
    }
  if (settings.real_shaped()) draw_real_cells(settings, d);
  d.cells = AliasTable(d.cell_weight);
  if (d.cells.empty())
    toolkit::die(1, "ampsim: every sample and locus dropped out; lower --dropout\n");
  return d;
}

}  // namespace simulator

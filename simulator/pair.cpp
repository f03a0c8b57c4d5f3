/*
 * Builds one simulated read pair at a time from the design's loci, samples and genotypes. A call
 * to make draws the kind of molecule and its sample and locus, assembles the forward strand from
 * index to index, and then reads both strands with errors. The results stay in member strings that
 * the next call overwrites, so reads and views must be used before it, and threads cannot share
 * one PairMaker. All draws come from the caller's Rng in a fixed order; adding or moving one
 * changes the output for a given seed.
 */
#include "simulator/pair.h"

#include <algorithm>

#include "simulator/sequence_measures.h"
#include "toolkit/sequence.h"

namespace simulator {

namespace {

// What follows the molecule when a read runs past its end: the sequencing adapter, then the
// G calls of a two-colour instrument reading nothing.
constexpr std::string_view kAdapter = "AGATCGGAAGAGCACACGTCTGAACTCCAGTCAC";

}  // namespace

// The default case names OffTarget, so a new kind needs a case of its own here.
const char* kind_name(PairKind kind) {
  switch (kind) {
    case PairKind::Ssr: return "ssr";
    case PairKind::Dimer: return "dimer";
    case PairKind::Paralog: return "paralog";
    default: return "offtarget";
  }
}

// Design and settings are kept by reference and must outlive this object, but the error rates are
// computed once. At scale 1 substitutions run from 0.001 at the first base to 0.015 at the last;
// at the option's maximum of 20 the last base reaches 0.3.
PairMaker::PairMaker(const Design& design, const Settings& settings)
    : design_(design),
      settings_(settings),
      sub_first_(0.001 * settings.error_scale),
      sub_last_(0.015 * settings.error_scale),
      indel_(0.00005 * settings.error_scale) {}

// Of the damaged indexes 70 % get one substitution, 15 % two, 7.5 % lose a base and 7.5 % gain
// one. The index must have at least two bases, or the search for a second position would not end.
void PairMaker::damage_index(Rng& rng, std::string_view index, std::string& out, int& edits) {
  out.assign(index);
  edits = 0;
  if (!rng.chance(settings_.index_damage)) return;
  const double kind = rng.uniform();
  const std::size_t at = rng.below(static_cast<std::uint32_t>(out.size()));
  if (kind < 0.7) {
    out[at] = other_base(rng, out[at]);
    edits = 1;
  } else if (kind < 0.85) {
    // The second position is redrawn until it differs, so two edits mean two changed positions.
    std::size_t second = at;
    while (second == at) second = rng.below(static_cast<std::uint32_t>(out.size()));
    out[at] = other_base(rng, out[at]);
    out[second] = other_base(rng, out[second]);
    edits = 2;
  } else if (kind < 0.925) {
    out.erase(at, 1);
    edits = 1;
  } else {
    out.insert(at, 1, kBases[rng.below(4)]);
    edits = 1;
  }
}

int PairMaker::damage_primer(Rng& rng, std::string& templ, int at, int length, int edits) {
  int change = 0;
  for (int e = 0; e < edits; ++e) {
    // Drawing from the primer's current length keeps a second error inside the primer: after a
    // loss in a 20-base primer it falls on one of the remaining 19.
    const std::size_t i =
        static_cast<std::size_t>(at) + rng.below(static_cast<std::uint32_t>(length + change));
    const double kind = rng.uniform();
    if (kind < 0.9) {
      templ[i] = other_base(rng, templ[i]);
    } else if (kind < 0.95) {
      templ.erase(i, 1);
      --change;
    } else {
      templ.insert(i, 1, kBases[rng.below(4)]);
      ++change;
    }
  }
  return change;
}

void PairMaker::sequence(Rng& rng, const std::string& templ, std::string& seq, std::string& qual,
                         int mark_a, int mark_b, int& out_a, int& out_b) {
  const int length = settings_.read_length;
  seq.clear();
  qual.clear();
  // The read length stands for a mark not reached, so a range that runs past the read simply ends
  // with it.
  out_a = out_b = length;
  const int size = static_cast<int>(templ.size());
  int t = 0;
  while (static_cast<int>(seq.size()) < length) {
    // Only the first arrival at a mark counts. An extra base leaves t in place, and without the
    // second test the next pass would move the mark behind that base.
    if (t == mark_a && out_a == length) out_a = static_cast<int>(seq.size());
    if (t == mark_b && out_b == length) out_b = static_cast<int>(seq.size());
    const double x = static_cast<double>(seq.size()) / (length - 1);
    // Substitutions grow toward the 3' end; qualities follow them in four bins.
    const double p_sub = sub_first_ + (sub_last_ - sub_first_) * x * x;
    // At scale 1 and 150 bases, read positions 0 to 56 get F, 57 to 105 get 8 and the rest a dash.
    char q = p_sub < 0.003 ? 'F' : p_sub < 0.008 ? '8' : '-';
    const double r = rng.uniform();
    if (t >= size) {
      seq.push_back('N');
      qual.push_back('#');
      continue;
    }
    // One draw decides the outcome: the first indel_ of the range adds a base without advancing t,
    // the next advances t without writing, and the p_sub after that substitutes.
    if (r < indel_) {  // extra base
      seq.push_back(kBases[rng.below(4)]);
      qual.push_back(q);
      continue;
    }
    if (r < 2 * indel_) {  // lost base
      ++t;
      continue;
    }
    char base = templ[static_cast<std::size_t>(t++)];
    if (r < 2 * indel_ + p_sub) {
      base = other_base(rng, base);
      // Quality is an imperfect hint: only half the errors are marked down here, and 1 % of the
      // correct bases are too.
      if (rng.chance(0.5)) q = '-';
    } else if (rng.chance(0.01)) {
      q = '-';
    }
    seq.push_back(base);
    qual.push_back(q);
  }
}

void PairMaker::make(Rng& rng, PairTruth& truth) {
  const double kind = rng.uniform();
  truth.kind = kind < settings_.offtarget                     ? PairKind::OffTarget
               : kind < settings_.offtarget + settings_.dimer ? PairKind::Dimer
                                                              : PairKind::Ssr;
  // Cells run through the loci within each sample: with 8 loci, cell 21 is sample 2, locus 5.
  // Off-target pairs keep the sample but not the locus.
  const std::uint32_t cell = design_.cells.draw(rng);
  const std::size_t nloci = design_.loci.size();
  truth.sample = static_cast<int>(cell / nloci);
  truth.locus = truth.kind == PairKind::OffTarget ? -1 : static_cast<int>(cell % nloci);
  truth.rf = rng.below(2) == 1;
  truth.repeat_bases = 0;
  truth.allele = -1;
  const SampleInfo& sample = design_.samples[static_cast<std::size_t>(truth.sample)];
  damage_index(rng, design_.forward[static_cast<std::size_t>(sample.forward)].seq, forward_index_,
               truth.forward_edits);
  damage_index(rng, design_.reverse[static_cast<std::size_t>(sample.reverse)].seq, reverse_index_,
               truth.reverse_edits);

  // The molecule on the forward strand.
  molecule_.assign(forward_index_);
  molecule_.append(kM13Forward);
  // Measured after the index was damaged, since a lost or extra index base shifts everything
  // behind it.
  const int primer_at = static_cast<int>(molecule_.size());
  if (truth.kind == PairKind::OffTarget) {
    append_random_bases(rng, rng.between(60, 240), molecule_);
  } else {
    const Locus* l = &design_.loci[static_cast<std::size_t>(truth.locus)];
    molecule_.append(l->forward_primer);
    const std::array<int, 2>* g = &design_.genotype[cell];
    double share = design_.first_share[cell];
    double stutter = design_.cell_stutter.empty() ? l->stutter : design_.cell_stutter[cell];
    if (truth.kind == PairKind::Ssr && l->dimer_share > 0 && rng.chance(l->dimer_share)) {
      // A dimer-heavy locus: the primers joined, sometimes with a few bases between.
      truth.kind = PairKind::Dimer;
      append_random_bases(rng, rng.between(0, 4), molecule_);
    } else if (truth.kind == PairKind::Ssr && l->paralog >= 0 &&
               design_.paralog_genotype[cell][0] >= 0 && rng.chance(l->paralog_share)) {
      // The truth keeps the number of the original locus, while flanks, alleles and stutter now
      // come from the paralog. Its primers are copies of the locus's, so the reverse primer
      // appended below still fits.
      truth.kind = PairKind::Paralog;
      g = &design_.paralog_genotype[cell];
      l = &design_.paralogs[static_cast<std::size_t>(l->paralog)];
      share = 0.5;
      stutter = l->stutter;
    }
    if (truth.kind == PairKind::Ssr || truth.kind == PairKind::Paralog) {
      truth.allele = rng.uniform() < share ? 0 : 1;
      const auto allele = static_cast<std::size_t>((*g)[static_cast<std::size_t>(truth.allele)]);
      // Stutter: mostly one unit lost, sometimes two, rarely one gained.
      const double s = rng.uniform();
      // With a stutter rate of 0.1, draws below 0.1 lose one unit, those up to 0.11 lose two,
      // those up to 0.12 gain one, and the rest keep the length.
      int delta = 0;
      if (s < stutter)
        delta = -1;
      else if (s < stutter + stutter * stutter)
        delta = -2;
      else if (s < stutter * (1.1 + stutter))
        delta = 1;
      molecule_.append(l->left_flank);
      l->append_region(allele, delta, molecule_);
      molecule_.append(l->right_flank_of(allele));
      truth.repeat_bases = l->region_bases(allele, delta);
    }
    molecule_.append(l->reverse_primer_rc);
  }
  const int tail_at = static_cast<int>(molecule_.size());
  rc_.clear();
  toolkit::reverse_seq_into(kM13Reverse, rc_);
  molecule_.append(rc_);
  toolkit::reverse_seq_into(reverse_index_, rc_);
  molecule_.append(rc_);
  const int size = static_cast<int>(molecule_.size());

  // --primer-damage: errors in the primer one read or both start with (never drawn without it).
  truth.forward_primer_edits = 0;
  truth.reverse_primer_edits = 0;
  if (settings_.primer_damage > 0 && truth.kind != PairKind::OffTarget &&
      rng.chance(settings_.primer_damage)) {
    // The two ranges overlap: 40 % damage the forward primer only, 30 % both and 30 % the reverse
    // primer only.
    const double which = rng.uniform();
    if (which < 0.7) truth.forward_primer_edits = rng.chance(0.15) ? 2 : 1;
    if (which >= 0.4) truth.reverse_primer_edits = rng.chance(0.15) ? 2 : 1;
  }
  const Locus* primed =
      truth.locus < 0 ? nullptr : &design_.loci[static_cast<std::size_t>(truth.locus)];

  // Forward read: the molecule, then the adapter and filler.
  templ_.assign(molecule_);
  // The damage goes into the read's template, not into molecule_, so the other read does not see
  // it; a lost or extra base moves the tail.
  int forward_tail_at = tail_at;
  if (truth.forward_primer_edits > 0)
    forward_tail_at +=
        damage_primer(rng, templ_, primer_at, static_cast<int>(primed->forward_primer.size()),
                      truth.forward_primer_edits);
  templ_.append(kAdapter);
  templ_.append(static_cast<std::size_t>(settings_.read_length), 'G');
  std::string& fseq = truth.rf ? r2_seq_ : r1_seq_;
  std::string& fqual = truth.rf ? r2_qual_ : r1_qual_;
  sequence(rng, templ_, fseq, fqual, primer_at, forward_tail_at, forward_from_, forward_to_);
  forward_is_r1_ = !truth.rf;

  // Reverse read: the other strand.
  toolkit::reverse_seq_into(molecule_, templ_);
  // On the other strand the reverse index and tail come first, taking size - tail_at bases, and
  // the primer follows.
  if (truth.reverse_primer_edits > 0)
    damage_primer(rng, templ_, size - tail_at, static_cast<int>(primed->reverse_primer.size()),
                  truth.reverse_primer_edits);
  templ_.append(kAdapter);
  templ_.append(static_cast<std::size_t>(settings_.read_length), 'G');
  int unused_a = 0, unused_b = 0;
  sequence(rng, templ_, truth.rf ? r1_seq_ : r2_seq_, truth.rf ? r1_qual_ : r2_qual_, size, size,
           unused_a, unused_b);
}

// The view points into this object's strings and is empty when the read ends before the primer.
std::string_view PairMaker::forward_seq() const {
  const std::string& s = forward_is_r1_ ? r1_seq_ : r2_seq_;
  return std::string_view(s).substr(
      static_cast<std::size_t>(forward_from_),
      static_cast<std::size_t>(std::max(0, forward_to_ - forward_from_)));
}

std::string_view PairMaker::forward_qual() const {
  const std::string& s = forward_is_r1_ ? r1_qual_ : r2_qual_;
  return std::string_view(s).substr(
      static_cast<std::size_t>(forward_from_),
      static_cast<std::size_t>(std::max(0, forward_to_ - forward_from_)));
}

}  // namespace simulator

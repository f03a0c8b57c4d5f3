/*
 * Turns the design and counts of a simulated run into text tables, each built as one string in
 * memory and written by a single write_text_file call. The truth tables per sample walk loci first
 * and samples second, and use design.cell(s, l) to find the slot that genotypes and pair counts
 * have in common, so the counts must come from a run of the same design. Alleles are stored as
 * indexes into their locus and printed as lengths in bases. Only write_sample_list also touches
 * other files, since it removes some.
 */
#include "simulator/tables.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "simulator/real_shapes.h"
#include "simulator/writer.h"

namespace simulator {

namespace {

// A heterozygote is weak when one allele has at least this many pairs and the other fewer: the
// reads cannot show the second allele with confidence.
constexpr std::int64_t kWeakPairs = 7;

// Joins one length per allele with commas, in the order of l.alleles. With `amplicon` set the
// lengths come from amplicon_bases instead of region_bases.
std::string region_lengths(const Locus& l, bool amplicon = false) {
  std::string out;
  for (std::size_t i = 0; i < l.alleles.size(); ++i) {
    if (!out.empty()) out += ',';
    out += std::to_string(amplicon ? l.amplicon_bases(i) : l.region_bases(i));
  }
  return out;
}

// Fixed-point text: fixed(0.12345, 3) gives 0.123. snprintf keeps the result within the 32 bytes
// and cuts off longer text.
std::string fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// The shapes of a locus, for the truth: "simple", or its parts separated by ";".
std::string structure(const Locus& l) {
  std::string out;
  auto add = [&](const std::string& part) { out += (out.empty() ? "" : ";") + part; };
  if (!l.second_unit.empty()) {
    std::string units;
    // One m for each entry of second_units, so entries 4 and 6 give m=4,6.
    for (int k : l.second_units) units += (units.empty() ? "" : ",") + std::to_string(k);
    add("compound (" + l.unit + ")n(" + l.second_unit + ")m m=" + units);
  }
  // A negative position means the shape is absent. Positions count from 0 in the model and from 1
  // in the text, so interruption 4 is written as unit 5.
  if (l.interruption >= 0)
    add("interrupted by " + l.interrupt_unit + " at unit " + std::to_string(l.interruption + 1));
  // Names the repeat by the five bases of the right flank that start at flank_repeat_at; a
  // position beyond the end of the flank would make substr throw.
  if (l.flank_repeat_at >= 0)
    add("flank repeat " + l.right_flank.substr(static_cast<std::size_t>(l.flank_repeat_at), 5) +
        "x3 at " + std::to_string(l.flank_repeat_at + 1));
  if (l.variant_at >= 0) {
    std::string carriers;
    // Carriers are listed by region length, not by index, to match the allele columns of the
    // genotype tables; "-" stands for a variant that no allele carries.
    for (std::size_t i = 0; i < l.variant.size(); ++i)
      if (l.variant[i])
        carriers += (carriers.empty() ? "" : ",") + std::to_string(l.region_bases(i));
    add("flank variant " + std::string(1, l.variant_base) + " at " +
        std::to_string(l.variant_at + 1) + " on alleles " + (carriers.empty() ? "-" : carriers));
  }
  // Shows the extra bases on the side where they stand: before the repeat when region_prefix is
  // set, otherwise after it as region_suffix.
  if (l.real_shape == "motif confusion")
    add("motif confusion: " + (l.region_prefix.empty() ? "(" + l.unit + ")n" + l.region_suffix
                                                       : l.region_prefix + "(" + l.unit + ")n"));
  if (l.real_shape == "homopolymer") add("homopolymer (" + l.unit + ")n" + l.region_suffix);
  if (l.real_shape == "long alleles") add("long alleles");
  // Takes allele 0 as the short one and gives its region length followed by its repeat count.
  if (l.real_shape == "short allele")
    add("short allele " + std::to_string(l.region_bases(0)) + " (" + l.unit + ")" +
        std::to_string(l.alleles[0]));
  if (l.dimer_share > 0) add("primer dimers " + fixed(l.dimer_share, 3));
  if (l.paralog >= 0) add("paralog share " + fixed(l.paralog_share, 3));
  return out.empty() ? "simple" : out;
}

}  // namespace

// This table has a header line, while the sample and primer tables start with data at once; all
// three separate fields with single spaces.
void write_index_table(const std::string& path, const std::vector<Index>& indexes) {
  std::string text = "ID Sequence\n";
  for (const Index& i : indexes) text += i.name + ' ' + i.seq + '\n';
  write_text_file(path, text);
}

// A sample stores positions in design.forward and design.reverse, and the table gives the index
// names found there.
void write_sample_table(const std::string& path, const Design& design) {
  std::string text;
  for (const SampleInfo& s : design.samples)
    text += s.name + ' ' + design.forward[static_cast<std::size_t>(s.forward)].name + ' ' +
            design.reverse[static_cast<std::size_t>(s.reverse)].name + '\n';
  write_text_file(path, text);
}

void write_primer_table(const std::string& path, const Design& design) {
  std::string text;
  for (const Locus& l : design.loci)
    text += l.name + ' ' + l.forward_primer + ' ' + l.reverse_primer + '\n';
  write_text_file(path, text);
}

void write_loci_truth(const std::string& path, const std::vector<Locus>& loci, bool shaped,
                      bool real) {
  std::string text =
      "locus\tmotif\tunit\tforward_primer\treverse_primer\tleft_flank\tright_flank\tallele_bases\t"
      "allele_frequencies\tstutter";
  // The optional columns come in this order, and the rows below must append theirs under the same
  // two flags, or header and rows stop matching.
  text += shaped ? "\tstructure" : "";
  text += real ? "\tamplicon_bases\n" : "\n";
  for (const Locus& l : loci) {
    std::string freq;
    for (double f : l.frequency) {
      if (!freq.empty()) freq += ',';
      // Rounding can leave the printed sum off 1: three alleles at 1/3 print as 0.333 each, which
      // adds up to 0.999.
      freq += fixed(f, 3);
    }
    text += l.name + '\t' + l.motif + '\t' + l.unit + '\t' + l.forward_primer + '\t' +
            l.reverse_primer + '\t' + l.left_flank + '\t' + l.right_flank + '\t' +
            region_lengths(l) + '\t' + freq + '\t' + fixed(l.stutter, 3) +
            (shaped ? '\t' + structure(l) : "") + (real ? '\t' + region_lengths(l, true) : "") +
            '\n';
  }
  write_text_file(path, text);
}

void write_genotype_truth(const std::string& path, const Design& design, const RunCounts& counts) {
  std::string text = "locus\tsample\tallele1\tallele2\tpairs\n";
  for (std::size_t l = 0; l < design.loci.size(); ++l)
    for (std::size_t s = 0; s < design.samples.size(); ++s) {
      const std::size_t c = design.cell(s, l);
      const Locus& locus = design.loci[l];
      text += locus.name + '\t' + design.samples[s].name + '\t' +
              std::to_string(locus.region_bases(static_cast<std::size_t>(design.genotype[c][0]))) +
              '\t' +
              std::to_string(locus.region_bases(static_cast<std::size_t>(design.genotype[c][1]))) +
              '\t' + std::to_string(counts.cell_pairs[c]) + '\n';
    }
  write_text_file(path, text);
}

void write_genotype_details(const std::string& path, const Design& design, const RunCounts& counts,
                            const Settings& settings) {
  std::string text =
      "locus\tsample\tallele1\tallele2\tpairs\tamplicon1\tamplicon2\tpairs1\tpairs2\tdimers\t"
      "censored1\tcensored2\tweak\tshare1\tstutter\n";
  for (std::size_t l = 0; l < design.loci.size(); ++l)
    for (std::size_t s = 0; s < design.samples.size(); ++s) {
      const std::size_t c = design.cell(s, l);
      const Locus& locus = design.loci[l];
      const auto a = static_cast<std::size_t>(design.genotype[c][0]);
      const auto b = static_cast<std::size_t>(design.genotype[c][1]);
      // allele_pairs has two slots per cell, side by side: cell 3 uses entries 6 and 7.
      const std::int64_t pairs1 = counts.allele_pairs[2 * c];
      const std::int64_t pairs2 = counts.allele_pairs[2 * c + 1];
      // 20 and 3 pairs are weak, and so are 7 and 6, but 6 and 5 are not, as neither allele
      // reaches the limit. A homozygote is never weak.
      const bool weak =
          a != b && std::max(pairs1, pairs2) >= kWeakPairs && std::min(pairs1, pairs2) < kWeakPairs;
      // The censored flags invert read_measures, so 1 marks an allele that a read of this length
      // does not measure. An empty cell_stutter means there are no rates per cell, and the locus's
      // own rate is printed instead.
      text += locus.name + '\t' + design.samples[s].name + '\t' +
              std::to_string(locus.region_bases(a)) + '\t' + std::to_string(locus.region_bases(b)) +
              '\t' + std::to_string(counts.cell_pairs[c]) + '\t' +
              std::to_string(locus.amplicon_bases(a)) + '\t' +
              std::to_string(locus.amplicon_bases(b)) + '\t' + std::to_string(pairs1) + '\t' +
              std::to_string(pairs2) + '\t' + std::to_string(counts.cell_dimers[c]) + '\t' +
              (read_measures(locus, a, settings.read_length) ? "0\t" : "1\t") +
              (read_measures(locus, b, settings.read_length) ? "0\t" : "1\t") +
              (weak ? "1\t" : "0\t") + fixed(design.first_share[c], 3) + '\t' +
              fixed(design.cell_stutter.empty() ? locus.stutter : design.cell_stutter[c], 3) + '\n';
    }
  write_text_file(path, text);
}

void write_paralog_truth(const std::string& path, const Design& design, const RunCounts& counts) {
  std::string text =
      "locus\tsample\tallele1\tallele2\tpairs\tamplicon1\tamplicon2\tpairs1\tpairs2\n";
  for (std::size_t l = 0; l < design.loci.size(); ++l) {
    const Locus& locus = design.loci[l];
    // A negative index means the locus has no paralog and gets no rows, so a design without
    // paralogs yields the header alone.
    if (locus.paralog < 0) continue;
    const Locus& p = design.paralogs[static_cast<std::size_t>(locus.paralog)];
    for (std::size_t s = 0; s < design.samples.size(); ++s) {
      // The cell is that of the locus itself; the paralog's genotype and pair counts are stored
      // under the same index in arrays of their own.
      const std::size_t c = design.cell(s, l);
      const std::array<int, 2>& g = design.paralog_genotype[c];
      // A negative allele index is printed as length 0 and must not reach the cast to size_t,
      // where it would become a huge index.
      auto length = [&](int allele, bool amplicon) {
        if (allele < 0) return std::string("0");
        const auto i = static_cast<std::size_t>(allele);
        return std::to_string(amplicon ? p.amplicon_bases(i) : p.region_bases(i));
      };
      const std::int64_t pairs1 = counts.paralog_pairs[2 * c],
                         pairs2 = counts.paralog_pairs[2 * c + 1];
      text += locus.name + '\t' + design.samples[s].name + '\t' + length(g[0], false) + '\t' +
              length(g[1], false) + '\t' + std::to_string(pairs1 + pairs2) + '\t' +
              length(g[0], true) + '\t' + length(g[1], true) + '\t' + std::to_string(pairs1) +
              '\t' + std::to_string(pairs2) + '\n';
    }
  }
  write_text_file(path, text);
}

void write_sample_list(const std::string& path, const Design& design, const RunCounts& counts,
                       const std::vector<std::string>& files) {
  std::string text;
  for (std::size_t s = 0; s < design.samples.size(); ++s) {
    // `files` runs parallel to design.samples, so files[s] must be the file of sample s; a
    // mismatch would list or remove the wrong one.
    if (counts.sample_reads[s] > 0) {
      text += design.samples[s].name + '\t' + files[s] + '\n';
    } else {
      // This form of remove reports through the error code instead of throwing, so a file that
      // cannot be removed does not stop the list from being written.
      std::error_code ignored;
      std::filesystem::remove(files[s], ignored);
    }
  }
  write_text_file(path, text);
}

}  // namespace simulator

/*
 * Turns the design and the run's counts into small text tables. Each table is built whole in one
 * string and handed to write_text_file, with rows in the order of the design's vectors. The truth
 * tables identify alleles by their region length in bases, so loci and genotypes can be matched by
 * that number. Writing the sample list also deletes files.
 */
#include "tables.h"

#include <cstdio>
#include <filesystem>

#include "writer.h"

namespace simulator {

namespace {

// Lengths are listed by allele position; two alleles of 20 and 24 bases give "20,24".
std::string region_lengths(const Locus& l) {
  std::string out;
  for (std::size_t i = 0; i < l.alleles.size(); ++i) {
    if (!out.empty()) out += ',';
    out += std::to_string(l.region_bases(i));
  }
  return out;
}

// The shapes of a locus, for the truth: "simple", or its parts separated by ";".
std::string structure(const Locus& l) {
  std::string out;
  auto add = [&](const std::string& part) { out += (out.empty() ? "" : ";") + part; };
  // For unit AC, second unit AG and second_units 3 and 5 the part reads "compound (AC)n(AG)m
  // m=3,5".
  if (!l.second_unit.empty()) {
    std::string units;
    for (int k : l.second_units) units += (units.empty() ? "" : ",") + std::to_string(k);
    add("compound (" + l.unit + ")n(" + l.second_unit + ")m m=" + units);
  }
  // A negative position means the shape is absent, here and in the two tests below. Positions are
  // stored from 0 and written from 1, so a stored 4 reads "at unit 5".
  if (l.interruption >= 0)
    add("interrupted by " + l.interrupt_unit + " at unit " + std::to_string(l.interruption + 1));
  if (l.flank_repeat_at >= 0)
    add("flank repeat " + l.right_flank.substr(static_cast<std::size_t>(l.flank_repeat_at), 5) +
        "x3 at " + std::to_string(l.flank_repeat_at + 1));
  // variant holds one flag per allele. Carriers are written as region lengths, not allele
  // positions, and "-" stands for a variant that no allele carries.
  if (l.variant_at >= 0) {
    std::string carriers;
    for (std::size_t i = 0; i < l.variant.size(); ++i)
      if (l.variant[i])
        carriers += (carriers.empty() ? "" : ",") + std::to_string(l.region_bases(i));
    add("flank variant " + std::string(1, l.variant_base) + " at " +
        std::to_string(l.variant_at + 1) + " on alleles " + (carriers.empty() ? "-" : carriers));
  }
  return out.empty() ? "simple" : out;
}

// Always prints the given number of decimals, so fixed(0.25, 3) gives "0.250". snprintf cuts off
// text beyond 31 characters.
std::string fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

// This table starts with a header line; the sample and primer tables have none.
void write_index_table(const std::string& path, const std::vector<Index>& indexes) {
  std::string text = "ID Sequence\n";
  for (const Index& i : indexes) text += i.name + ' ' + i.seq + '\n';
  write_text_file(path, text);
}

// forward and reverse of a sample are positions in the design's index lists and must be valid
// there, since they are used unchecked.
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

// The header and every row must test the same flag: 10 columns without shapes, 11 with them.
void write_loci_truth(const std::string& path, const Design& design, bool shaped) {
  std::string text =
      "locus\tmotif\tunit\tforward_primer\treverse_primer\tleft_flank\tright_flank\tallele_bases\t"
      "allele_frequencies\tstutter";
  text += shaped ? "\tstructure\n" : "\n";
  for (const Locus& l : design.loci) {
    std::string freq;
    for (double f : l.frequency) {
      if (!freq.empty()) freq += ',';
      freq += fixed(f, 3);
    }
    text += l.name + '\t' + l.motif + '\t' + l.unit + '\t' + l.forward_primer + '\t' +
            l.reverse_primer + '\t' + l.left_flank + '\t' + l.right_flank + '\t' +
            region_lengths(l) + '\t' + freq + '\t' + fixed(l.stutter, 3) +
            (shaped ? '\t' + structure(l) : "") + '\n';
  }
  write_text_file(path, text);
}

void write_genotype_truth(const std::string& path, const Design& design, const RunCounts& counts) {
  std::string text = "locus\tsample\tallele1\tallele2\tpairs\n";
  for (std::size_t l = 0; l < design.loci.size(); ++l)
    for (std::size_t s = 0; s < design.samples.size(); ++s) {
      // One cell number addresses both the genotype and the pair count of a sample at a locus. The
      // genotype holds two allele positions, which region_bases turns into lengths. A cell without
      // pairs still gets its row, with 0.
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

void write_sample_list(const std::string& path, const Design& design, const RunCounts& counts,
                       const std::vector<std::string>& files) {
  std::string text;
  for (std::size_t s = 0; s < design.samples.size(); ++s) {
    if (counts.sample_reads[s] > 0) {
      text += design.samples[s].name + '\t' + files[s] + '\n';
    } else {
      // The overload with an error code does not throw, so a file that cannot be removed does not
      // stop the run.
      std::error_code ignored;
      std::filesystem::remove(files[s], ignored);
    }
  }
  write_text_file(path, text);
}

}  // namespace simulator

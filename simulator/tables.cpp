#include "tables.h"

#include <cstdio>
#include <filesystem>

#include "writer.h"

namespace simulator {

namespace {

std::string join(const std::vector<int>& values, int scale) {
  std::string out;
  for (int v : values) {
    if (!out.empty()) out += ',';
    out += std::to_string(v * scale);
  }
  return out;
}

std::string fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

void write_index_table(const std::string& path, const std::vector<Index>& indexes) {
  std::string text = "ID Sequence\n";
  for (const Index& i : indexes) text += i.name + ' ' + i.seq + '\n';
  write_text_file(path, text);
}

void write_sample_table(const std::string& path, const Design& design) {
  std::string text;
  for (const SampleInfo& s : design.samples)
    text += s.name + ' ' + design.forward[static_cast<std::size_t>(s.forward)].name + ' ' +
            design.reverse[static_cast<std::size_t>(s.reverse)].name + '\n';
  write_text_file(path, text);
}

void write_primer_table(const std::string& path, const Design& design) {
  std::string text;
  for (const Locus& l : design.loci) text += l.name + ' ' + l.forward_primer + ' ' + l.reverse_primer + '\n';
  write_text_file(path, text);
}

void write_loci_truth(const std::string& path, const Design& design) {
  std::string text =
      "locus\tmotif\tunit\tforward_primer\treverse_primer\tleft_flank\tright_flank\tallele_bases\t"
      "allele_frequencies\tstutter\n";
  for (const Locus& l : design.loci) {
    std::string freq;
    for (double f : l.frequency) {
      if (!freq.empty()) freq += ',';
      freq += fixed(f, 3);
    }
    text += l.name + '\t' + l.motif + '\t' + l.unit + '\t' + l.forward_primer + '\t' + l.reverse_primer +
            '\t' + l.left_flank + '\t' + l.right_flank + '\t' +
            join(l.alleles, static_cast<int>(l.unit.size())) + '\t' + freq + '\t' + fixed(l.stutter, 3) + '\n';
  }
  write_text_file(path, text);
}

void write_genotype_truth(const std::string& path, const Design& design, const RunCounts& counts) {
  std::string text = "locus\tsample\tallele1\tallele2\tpairs\n";
  for (std::size_t l = 0; l < design.loci.size(); ++l)
    for (std::size_t s = 0; s < design.samples.size(); ++s) {
      const std::size_t c = design.cell(s, l);
      const int u = static_cast<int>(design.loci[l].unit.size());
      text += design.loci[l].name + '\t' + design.samples[s].name + '\t' +
              std::to_string(design.genotype[c][0] * u) + '\t' + std::to_string(design.genotype[c][1] * u) +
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
      std::error_code ignored;
      std::filesystem::remove(files[s], ignored);
    }
  }
  write_text_file(path, text);
}

}  // namespace simulator

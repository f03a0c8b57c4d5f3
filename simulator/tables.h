// The small tables of a simulated run: the demultiplexer's index, sample and primer tables, the
// genotyper's sample list, and the truth about loci and genotypes.
#pragma once

#include <string>
#include <vector>

#include "simulator/model.h"
#include "simulator/run.h"

namespace simulator {

void write_index_table(const std::string& path, const std::vector<Index>& indexes);
void write_sample_table(const std::string& path, const Design& design);
void write_primer_table(const std::string& path, const Design& design);
// With `shaped`, a column describes each locus's shapes; with `real` (the shapes of real loci),
// another gives the alleles' lengths between the primers.
void write_loci_truth(const std::string& path, const std::vector<Locus>& loci, bool shaped,
                      bool real = false);
void write_genotype_truth(const std::string& path, const Design& design, const RunCounts& counts);
// Per locus and sample, for the shapes of real loci: the alleles' lengths between the primers,
// the pairs of each allele, the primer dimers, the alleles the read does not measure, weak
// second alleles, and the cell's share and stutter rate.
void write_genotype_details(const std::string& path, const Design& design, const RunCounts& counts,
                            const Settings& settings);
// The paralogs' genotypes per locus with a paralog and sample.
void write_paralog_truth(const std::string& path, const Design& design, const RunCounts& counts);
// Lists the samples whose file holds reads; the files of the others are removed, since an empty
// FASTQ file is not a valid genotyper input.
void write_sample_list(const std::string& path, const Design& design, const RunCounts& counts,
                       const std::vector<std::string>& files);

}  // namespace simulator

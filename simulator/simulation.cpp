/*
 * Runs a whole simulation and leaves its results in one output directory. The directories come
 * first, then the design and the tables that depend on it alone, then the read pairs, and last the
 * truth tables and the summary that need the counts of the pairs made. The settings decide which
 * optional files and columns appear.
 */
#include "simulator/simulator.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "simulator/tables.h"
#include "simulator/writer.h"
#include "toolkit/fatal.h"

namespace simulator {

namespace {

// A directory that exists already is accepted. When no error was reported but the path is still
// not a directory, the error code has no message to give, so the text of ENOTDIR is used.
void make_directory(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error || !std::filesystem::is_directory(path))
    toolkit::dief(1, "ampsim: cannot create directory %s: %s\n", path.c_str(),
                  error ? error.message().c_str() : std::strerror(ENOTDIR));
}

}  // namespace

RunCounts write_simulation(const Settings& settings, const std::string& command,
                           toolkit::Console& console) {
  const std::string dir = settings.out_dir;
  const std::string fastq = settings.gzip ? ".fastq.gz" : ".fastq";
  make_directory(dir);
  make_directory(dir + "/truth");
  if (settings.sample_fastq) make_directory(dir + "/reads");

  const Design design = make_design(settings);
  write_index_table(dir + "/forward_index.txt", design.forward);
  write_index_table(dir + "/reverse_index.txt", design.reverse);
  write_sample_table(dir + "/samples.txt", design);
  write_primer_table(dir + "/primers.txt", design);
  const bool real = settings.real_shaped();
  // A real-shaped run sets both flags, the older shapes only the first.
  write_loci_truth(dir + "/truth/loci.tsv", design.loci, settings.shaped() || real, real);
  if (!design.paralogs.empty())
    write_loci_truth(dir + "/truth/paralog_loci.tsv", design.paralogs, true, true);

  RunPaths paths;
  paths.r1 = dir + "/R1" + fastq;
  paths.r2 = dir + "/R2" + fastq;
  paths.truth_pairs = dir + "/truth/pairs.tsv" + (settings.gzip ? ".gz" : "");
  // The paths follow the order of the design's samples, because the writer picks a file by the
  // sample's index. Without per-sample files the list stays empty.
  if (settings.sample_fastq)
    for (const SampleInfo& s : design.samples)
      paths.sample_fastq.push_back(dir + "/reads/" + s.name + fastq);
  RunCounts counts = generate_run(design, settings, paths);

  // From here on the tables use the run's counts, so they cannot be written before the pairs are
  // made.
  write_genotype_truth(dir + "/truth/genotypes.tsv", design, counts);
  if (real) write_genotype_details(dir + "/truth/genotype_details.tsv", design, counts, settings);
  // The same test as for the paralog loci above, so the two paralog tables appear together or not
  // at all.
  if (!design.paralogs.empty())
    write_paralog_truth(dir + "/truth/paralog_genotypes.tsv", design, counts);
  if (settings.sample_fastq)
    write_sample_list(dir + "/sample_list.txt", design, counts, paths.sample_fastq);
  write_text_file(dir + "/command.txt", command);

  // The paralog count is named only when the design has paralogs. The casts match the 64-bit
  // counts to %lld on platforms where that type is long.
  if (design.paralogs.empty())
    console.outf(
        "ampsim: %lld pairs (%lld SSR, %lld primer dimers, %lld off-target, %lld with an altered "
        "index)\n",
        static_cast<long long>(settings.pairs), static_cast<long long>(counts.ssr),
        static_cast<long long>(counts.dimer), static_cast<long long>(counts.offtarget),
        static_cast<long long>(counts.damaged_index));
  else
    console.outf(
        "ampsim: %lld pairs (%lld SSR, %lld paralog, %lld primer dimers, %lld off-target, %lld "
        "with an altered index)\n",
        static_cast<long long>(settings.pairs), static_cast<long long>(counts.ssr),
        static_cast<long long>(counts.paralog), static_cast<long long>(counts.dimer),
        static_cast<long long>(counts.offtarget), static_cast<long long>(counts.damaged_index));
  console.outf("ampsim: %zu samples, %zu loci, reads of %d bases, written to %s\n",
               design.samples.size(), design.loci.size(), settings.read_length, dir.c_str());
  return counts;
}

}  // namespace simulator

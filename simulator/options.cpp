/*
 * Turns the command line into the simulator's Settings. Each option is registered with the field
 * it fills and, for numbers, the range it accepts, and the parser then writes into those fields.
 * What a single range cannot express is checked afterwards: stray arguments, a missing output
 * directory and more samples than index combinations. Registrations and error handlers therefore
 * come before the parse call and the cross-checks after it. Help ends the process from inside the
 * parse, so it works without the otherwise required -o.
 */
#include "simulator/options.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/fatal.h"
#include "toolkit/options.h"

namespace simulator {

namespace {

// The defaults and limits named here are plain text, not taken from Settings or from the rules
// below, so a change there must be repeated here. The text contains a percent sign, which fputs
// and a %s argument print as it stands.
constexpr const char* kUsage =
    "Usage: ampsim -o <output directory> [options]\n"
    "Writes a simulated SSR amplicon run with its truth: the demultiplexer's inputs (R1/R2 FASTQ,\n"
    "index, sample and primer tables), the genotyper's inputs (one FASTQ per sample and the\n"
    "sample list) and the truth per pair and per sample and locus. The same seed and settings\n"
    "give the same files, whatever the number of threads.\n"
    "  -o, --out DIR            output directory (created if missing)\n"
    "  -s, --seed N             random seed (default 1)\n"
    "  -n, --pairs N            read pairs (default 10000)\n"
    "  -l, --loci N             loci (default 8)\n"
    "  -f, --forward-indexes N  forward indexes (default 8)\n"
    "  -r, --reverse-indexes N  reverse indexes (default 12)\n"
    "  -S, --samples N          samples (default: one per index combination)\n"
    "  -L, --read-length N      read length, 150 or more (default 150)\n"
    "  -z, --gzip               write gzip-compressed FASTQ and pair truth\n"
    "  -Z, --gzip-level N       compression level 1-9 (default 1)\n"
    "  -t, --threads N          threads (default 1)\n"
    "      --no-sample-fastq    do not write the genotyper's per-sample inputs\n"
    "      --offtarget F        share of off-target pairs (default 0.02)\n"
    "      --dimer F            share of primer dimers (default 0.01)\n"
    "      --index-damage F     share of pairs with an altered index (default 0.03)\n"
    "      --primer-damage F    share of pairs with one or two sequencing errors in a primer\n"
    "                           read, recorded in two more truth columns (default 0)\n"
    "      --dropout F          share of failed sample-locus amplifications (default 0.03)\n"
    "      --error-scale F      sequencing error rate factor (default 1)\n"
    "      --stutter-scale F    PCR stutter rate factor (default 1)\n"
    "      --imbalance F        heterozygote allele share 0.5 +- F (default 0.15)\n"
    "      --min-balance B      heterozygote balance (longer allele over shorter) from B to 1,\n"
    "                           in place of --imbalance (default: off)\n"
    "Locus shapes (shares of the loci, default 0); the truth's allele lengths are then the whole\n"
    "region between the flanks:\n"
    "      --compound F         a second repeat block of another unit behind the first\n"
    "      --interrupted F      one altered unit inside the repeat\n"
    "      --flank-repeat F     a short invariant repeat inside the right flank\n"
    "      --flank-variant F    a right-flank base that differs between alleles\n"
    "Shapes of real loci (shares of the loci, default 0, unless told); the truth then also gives\n"
    "the lengths between the primers and more per cell (truth/genotype_details.tsv):\n"
    "      --motif-confusion F  a dinucleotide beside a pentamer-like stretch: the repeat scan\n"
    "                           names another unit\n"
    "      --paralog F          a second product of the same primers (truth/paralog_*.tsv)\n"
    "      --homopolymer-locus F  a homopolymer varying beside an invariant dinucleotide x5\n"
    "      --dimer-locus F      80-90 % of the locus's pairs are primer dimers\n"
    "      --long-alleles F     the longer alleles run past the forward read's end\n"
    "      --short-alleles F    one very short allele, (AC)4 or (AC)5 for a dinucleotide\n"
    "      --overdispersion R   shares and stutter rates per sample and locus from beta\n"
    "                           distributions of spread R (0 to 0.5), in place of --imbalance\n"
    "                           and --min-balance\n"
    "      --weak-alleles F     share of heterozygotes whose second allele has 2-6 reads\n"
    "  -h, --help               this text\n"
    "      --version            the version\n";

}  // namespace

Settings parse_options(int argc, char** argv) {
  Settings s;
  toolkit::OptionParser parser("ampsim");
  using Rule = toolkit::IntegerRule;
  using RealRule = toolkit::RealRule;
  // The settings hold the seed unsigned, while the option is parsed as a signed number. Starting
  // the copy from s.seed keeps the default when -s is not given.
  long long seed = static_cast<long long>(s.seed);
  parser.text('o', "out", s.out_dir);
  // 2^62 still fits a signed 64-bit number, so the cast back after parsing changes no value.
  parser.integer('s', "seed", seed, Rule{.min = 0, .max = 1LL << 62});
  parser.integer('n', "pairs", s.pairs, Rule{.min = 1, .max = 1LL << 40});
  parser.integer('l', "loci", s.loci, Rule{.min = 1, .max = 999});
  parser.integer('f', "forward-indexes", s.forward_indexes, Rule{.min = 1, .max = 384});
  parser.integer('r', "reverse-indexes", s.reverse_indexes, Rule{.min = 1, .max = 384});
  // This limit is only a coarse one: 384 by 384 indexes give at most 147456 combinations, far
  // below 1 << 20, so the check after parsing is the one that binds.
  parser.integer('S', "samples", s.samples, Rule{.min = 1, .max = 1 << 20});
  // PairMaker::sequence divides by the read length minus one, which this minimum keeps above zero.
  parser.integer('L', "read-length", s.read_length, Rule{.min = 150, .max = 1000});
  parser.flag('z', "gzip", s.gzip);
  parser.integer('Z', "gzip-level", s.gzip_level, Rule{.min = 1, .max = 9});
  parser.integer('t', "threads", s.threads, Rule{.min = 1, .max = 256});
  parser.custom(0, "no-sample-fastq", false, [&s](const char*) { s.sample_fastq = false; });
  // PairMaker::make lays the off-target and dimer shares end to end on one uniform draw, so
  // together they must not pass 1. Limits of 0.5 each ensure that; with both at 0.5 no pair is
  // left for the repeats.
  parser.real(0, "offtarget", s.offtarget, RealRule{.min = 0, .max = 0.5});
  parser.real(0, "dimer", s.dimer, RealRule{.min = 0, .max = 0.5});
  parser.real(0, "index-damage", s.index_damage, RealRule{.min = 0, .max = 1});
  parser.real(0, "primer-damage", s.primer_damage, RealRule{.min = 0, .max = 1});
  parser.real(0, "dropout", s.dropout, RealRule{.min = 0, .max = 0.99});
  parser.real(0, "error-scale", s.error_scale, RealRule{.min = 0, .max = 20});
  parser.real(0, "stutter-scale", s.stutter_scale, RealRule{.min = 0, .max = 3});
  parser.real(0, "imbalance", s.imbalance, RealRule{.min = 0, .max = 0.45});
  parser.real(0, "min-balance", s.min_balance, RealRule{.min = 0.1, .max = 1});
  parser.real(0, "compound", s.compound, RealRule{.min = 0, .max = 1});
  parser.real(0, "interrupted", s.interrupted, RealRule{.min = 0, .max = 1});
  parser.real(0, "flank-repeat", s.flank_repeat, RealRule{.min = 0, .max = 1});
  parser.real(0, "flank-variant", s.flank_variant, RealRule{.min = 0, .max = 1});
  // Each share is bounded on its own, with no limit on their sum. Where a locus draws several of
  // motif confusion, homopolymer, long and short alleles, draw_real_shape follows the first in
  // that order. Paralogs and dimer-heavy loci are drawn separately and can join any of them.
  parser.real(0, "motif-confusion", s.motif_confusion, RealRule{.min = 0, .max = 1});
  parser.real(0, "paralog", s.paralog, RealRule{.min = 0, .max = 1});
  parser.real(0, "homopolymer-locus", s.homopolymer_locus, RealRule{.min = 0, .max = 1});
  parser.real(0, "dimer-locus", s.dimer_locus, RealRule{.min = 0, .max = 1});
  parser.real(0, "long-alleles", s.long_alleles, RealRule{.min = 0, .max = 1});
  parser.real(0, "short-alleles", s.short_alleles, RealRule{.min = 0, .max = 1});
  // beta_with_mean divides by the spread and uses 1/R - 1 as the sum of the two beta parameters. R
  // = 0.1 gives 9, so 4.5 and 4.5 around an even share; the limit 0.5 gives 1, so 0.5 and 0.5.
  // Zero skips the draw altogether.
  parser.real(0, "overdispersion", s.overdispersion, RealRule{.min = 0, .max = 0.5});
  parser.real(0, "weak-alleles", s.weak_alleles, RealRule{.min = 0, .max = 1});
  // Help ends the run where it stands on the line; a bad value ends it where it is met.
  parser.custom('h', "help", false, [](const char*) {
    std::fputs(kUsage, stdout);
    toolkit::finish(0);
  });
  parser.report_at_once();
  parser.on_unknown([] { toolkit::die(1, kUsage); });
  // Option values arrive through the references registered above; what is returned are the
  // arguments that belong to no option.
  const std::vector<std::string> rest = parser.parse(argc, argv);
  s.seed = static_cast<std::uint64_t>(seed);
  if (!rest.empty())
    toolkit::dief(1, "ampsim: unexpected argument \"%s\"\n%s", rest.front().c_str(), kUsage);
  // An empty name given with -o is refused here as well as a missing option.
  if (s.out_dir.empty())
    toolkit::dief(1, "ampsim: an output directory (-o) is required\n%s", kUsage);
  // Every sample needs an index pair of its own. With the default 8 forward and 12 reverse indexes
  // there are 96 pairs, so -S 96 passes and -S 97 is refused.
  const long long combinations = static_cast<long long>(s.forward_indexes) * s.reverse_indexes;
  if (s.samples > combinations)
    toolkit::dief(1, "ampsim: %d samples need more than the %lld index combinations\n", s.samples,
                  combinations);
  return s;
}

}  // namespace simulator

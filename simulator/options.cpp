#include "options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "toolkit/fatal.h"

namespace simulator {

namespace {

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
    "  -h, --help               this text\n"
    "      --version            the version\n";

enum LongOnly { kNoSampleFastq = 1000, kOfftarget, kDimer, kIndexDamage, kDropout, kErrorScale,
                kStutterScale, kImbalance, kMinBalance, kCompound, kInterrupted, kFlankRepeat, kFlankVariant };

long long integer(const char* name, const char* text, long long lo, long long hi) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (errno || end == text || *end || v < lo || v > hi)
    toolkit::dief(1, "ampsim: %s must be a whole number from %lld to %lld, not \"%s\"\n", name, lo, hi, text);
  return v;
}

double real(const char* name, const char* text, double lo, double hi) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  if (errno || end == text || *end || !(v >= lo && v <= hi))
    toolkit::dief(1, "ampsim: %s must be a number from %g to %g, not \"%s\"\n", name, lo, hi, text);
  return v;
}

}  // namespace

Settings parse_options(int argc, char** argv) {
  static const option kLong[] = {
      {"out", required_argument, nullptr, 'o'},
      {"seed", required_argument, nullptr, 's'},
      {"pairs", required_argument, nullptr, 'n'},
      {"loci", required_argument, nullptr, 'l'},
      {"forward-indexes", required_argument, nullptr, 'f'},
      {"reverse-indexes", required_argument, nullptr, 'r'},
      {"samples", required_argument, nullptr, 'S'},
      {"read-length", required_argument, nullptr, 'L'},
      {"gzip", no_argument, nullptr, 'z'},
      {"gzip-level", required_argument, nullptr, 'Z'},
      {"threads", required_argument, nullptr, 't'},
      {"no-sample-fastq", no_argument, nullptr, kNoSampleFastq},
      {"offtarget", required_argument, nullptr, kOfftarget},
      {"dimer", required_argument, nullptr, kDimer},
      {"index-damage", required_argument, nullptr, kIndexDamage},
      {"dropout", required_argument, nullptr, kDropout},
      {"error-scale", required_argument, nullptr, kErrorScale},
      {"stutter-scale", required_argument, nullptr, kStutterScale},
      {"imbalance", required_argument, nullptr, kImbalance},
      {"min-balance", required_argument, nullptr, kMinBalance},
      {"compound", required_argument, nullptr, kCompound},
      {"interrupted", required_argument, nullptr, kInterrupted},
      {"flank-repeat", required_argument, nullptr, kFlankRepeat},
      {"flank-variant", required_argument, nullptr, kFlankVariant},
      {"help", no_argument, nullptr, 'h'},
      {nullptr, 0, nullptr, 0},
  };
  Settings s;
  int c;
  while ((c = getopt_long(argc, argv, "o:s:n:l:f:r:S:L:zZ:t:h", kLong, nullptr)) != -1) {
    switch (c) {
      case 'o': s.out_dir = optarg; break;
      case 's': s.seed = static_cast<std::uint64_t>(integer("--seed", optarg, 0, 1LL << 62)); break;
      case 'n': s.pairs = integer("--pairs", optarg, 1, 1LL << 40); break;
      case 'l': s.loci = static_cast<int>(integer("--loci", optarg, 1, 999)); break;
      case 'f': s.forward_indexes = static_cast<int>(integer("--forward-indexes", optarg, 1, 384)); break;
      case 'r': s.reverse_indexes = static_cast<int>(integer("--reverse-indexes", optarg, 1, 384)); break;
      case 'S': s.samples = static_cast<int>(integer("--samples", optarg, 1, 1 << 20)); break;
      case 'L': s.read_length = static_cast<int>(integer("--read-length", optarg, 150, 1000)); break;
      case 'z': s.gzip = true; break;
      case 'Z': s.gzip_level = static_cast<int>(integer("--gzip-level", optarg, 1, 9)); break;
      case 't': s.threads = static_cast<int>(integer("--threads", optarg, 1, 256)); break;
      case kNoSampleFastq: s.sample_fastq = false; break;
      case kOfftarget: s.offtarget = real("--offtarget", optarg, 0, 0.5); break;
      case kDimer: s.dimer = real("--dimer", optarg, 0, 0.5); break;
      case kIndexDamage: s.index_damage = real("--index-damage", optarg, 0, 1); break;
      case kDropout: s.dropout = real("--dropout", optarg, 0, 0.99); break;
      case kErrorScale: s.error_scale = real("--error-scale", optarg, 0, 20); break;
      case kStutterScale: s.stutter_scale = real("--stutter-scale", optarg, 0, 3); break;
      case kImbalance: s.imbalance = real("--imbalance", optarg, 0, 0.45); break;
      case kMinBalance: s.min_balance = real("--min-balance", optarg, 0.1, 1); break;
      case kCompound: s.compound = real("--compound", optarg, 0, 1); break;
      case kInterrupted: s.interrupted = real("--interrupted", optarg, 0, 1); break;
      case kFlankRepeat: s.flank_repeat = real("--flank-repeat", optarg, 0, 1); break;
      case kFlankVariant: s.flank_variant = real("--flank-variant", optarg, 0, 1); break;
      case 'h':
        std::fputs(kUsage, stdout);
        toolkit::finish(0);
      default:
        toolkit::die(1, kUsage);
    }
  }
  if (optind < argc) toolkit::dief(1, "ampsim: unexpected argument \"%s\"\n%s", argv[optind], kUsage);
  if (s.out_dir.empty()) toolkit::dief(1, "ampsim: an output directory (-o) is required\n%s", kUsage);
  const long long combinations = static_cast<long long>(s.forward_indexes) * s.reverse_indexes;
  if (s.samples > combinations)
    toolkit::dief(1, "ampsim: %d samples need more than the %lld index combinations\n", s.samples, combinations);
  return s;
}

}  // namespace simulator

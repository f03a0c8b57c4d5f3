#!/usr/bin/env bash
# The accuracy benchmark (bench/accuracy_bench.sh) on each of ampsim's shapes of real loci, one
# shape at a time: Tandora's ratio rules, --model, and --model with the run's primer table
# (--primers). Prints per shape the call rate and concordance of each, summed over the runs.
#
#   bench/accuracy_shapes.sh [--bin BUILD_DIR] [--out DIR] [--threads N] [--seeds "1 2"]
#                            [--depths "50 150"] [--shapes "NAME ..."] [--no-primers] [--mixed]
#
# Shapes and their ampsim settings (a share of the loci, or the spread for overdispersion):
#   motif-confusion 0.5, paralog 0.5, homopolymer-locus 0.5, dimer-locus 0.5, long-alleles 0.5,
#   short-alleles 0.5, overdispersion 0.1, weak-alleles 0.3; each run at shares 0.5 +- 0.15 and
#   the simulator's stutter.
# The shape "mixed" (--mixed adds it) is a real-like panel of 20 loci with every shape at once at
# about its share of a real panel of di- and trinucleotides: motif confusion 0.14, paralog,
# homopolymer locus and dimer locus 0.05 each, long alleles 0.1, short alleles 0.05, spread 0.1
# of shares and stutter, weak second alleles 0.1.
# Besides call rate / concordance, the --primers runs give the calls' observed heterozygosity
# against the truth's over the same cells, and call rate / concordance over the cells whose
# alleles the reads measure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build
out=$root/out/accuracy_shapes
threads=4
seeds="1 2"
depths="50 150"
shapes="motif-confusion paralog homopolymer-locus dimer-locus long-alleles short-alleles overdispersion weak-alleles"
with_primers=1
while [ $# -gt 0 ]; do
  case $1 in
    --bin) bin=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --seeds) seeds=$2; shift 2 ;;
    --depths) depths=$2; shift 2 ;;
    --shapes) shapes=$2; shift 2 ;;
    --no-primers) with_primers=0; shift ;;
    --mixed) shapes="$shapes mixed"; shift ;;
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    *) echo "accuracy_shapes: unknown option $1" >&2; exit 1 ;;
  esac
done
setting() {
  case $1 in
    overdispersion) echo 0.1 ;;
    weak-alleles) echo 0.3 ;;
    motif-confusion|paralog|homopolymer-locus|dimer-locus|long-alleles|short-alleles) echo 0.5 ;;
    mixed) echo real ;;
    *) echo "accuracy_shapes: unknown shape $1" >&2; exit 1 ;;
  esac
}
# The "all" line's four figures: ratio rules' call rate and concordance, then the model's; with
# `more`, then the model's heterozygosity (calls, truth) and its measured cells' figures.
figures() { tail -1 "$1" | awk -F'|' -v more="${2:-}" '{print $3; if (more) print $4, $5}' | tr '\n' ' '; }
# The ampsim options and the number of loci of a shape at its setting.
ampsim_options() {
  if [ "$1" = mixed ]; then
    echo "--motif-confusion 0.14 --paralog 0.05 --homopolymer-locus 0.05 --dimer-locus 0.05" \
      "--long-alleles 0.1 --short-alleles 0.05 --overdispersion 0.1 --weak-alleles 0.1"
  else
    echo "--$1 $2"
  fi
}
loci_of() { if [ "$1" = mixed ]; then echo 20; else echo 8; fi; }
mkdir -p "$out"
printf "%-18s %-8s | %-19s | %-19s | %-19s | %-13s | %s\n" shape setting "ratio rules" "--model" \
  "--model --primers" "het calls/true" "measured cells"
for shape in $shapes; do
  value=$(setting "$shape")
  common=(--bin "$bin" --threads "$threads" --seeds "$seeds" --depths "$depths" --imbalances 0.15
          --stutters 1 --loci "$(loci_of "$shape")" --ampsim "$(ampsim_options "$shape" "$value")")
  mkdir -p "$out/$shape"
  "$root/bench/accuracy_bench.sh" "${common[@]}" --out "$out/$shape/model" >"$out/$shape/model.txt" 2>&1 ||
    { echo "accuracy_shapes: $shape failed; see $out/$shape/model.txt" >&2; exit 1; }
  read -r rc rk mc mk <<<"$(figures "$out/$shape/model.txt")"
  pc=- pk=- ph=- pt=- mr=- mq=-
  if [ "$with_primers" = 1 ]; then
    "$root/bench/accuracy_bench.sh" "${common[@]}" --primers --out "$out/$shape/primers" \
      >"$out/$shape/primers.txt" 2>&1 || { echo "accuracy_shapes: $shape failed; see $out/$shape/primers.txt" >&2; exit 1; }
    read -r _ _ pc pk _ _ ph pt _ _ mr mq <<<"$(figures "$out/$shape/primers.txt" more)"
  fi
  printf "%-18s %-8s | %8s / %8s | %8s / %8s | %8s / %8s | %5s / %5s | %8s / %8s\n" "$shape" "$value" "$rc" "$rk" \
    "$mc" "$mk" "$pc" "$pk" "$ph" "$pt" "$mr" "$mq"
done

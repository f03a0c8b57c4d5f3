#!/usr/bin/env bash
# The accuracy benchmark (bench/accuracy_bench.sh) on each of ampsim's shapes of real loci, one
# shape at a time: Tandora's ratio rules, --model, and --model with the run's primer table
# (--primers). Prints per shape the call rate and concordance of each, summed over the runs.
#
#   bench/accuracy_shapes.sh [--bin BUILD_DIR] [--out DIR] [--threads N] [--seeds "1 2"]
#                            [--depths "50 150"] [--shapes "NAME ..."] [--no-primers]
#
# Shapes and their ampsim settings (a share of the loci, or the spread for overdispersion):
#   motif-confusion 0.5, paralog 0.5, homopolymer-locus 0.5, dimer-locus 0.5, long-alleles 0.5,
#   short-alleles 0.5, overdispersion 0.1, weak-alleles 0.3; each run at shares 0.5 +- 0.15 and
#   the simulator's stutter.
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
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "accuracy_shapes: unknown option $1" >&2; exit 1 ;;
  esac
done
setting() {
  case $1 in
    overdispersion) echo 0.1 ;;
    weak-alleles) echo 0.3 ;;
    motif-confusion|paralog|homopolymer-locus|dimer-locus|long-alleles|short-alleles) echo 0.5 ;;
    *) echo "accuracy_shapes: unknown shape $1" >&2; exit 1 ;;
  esac
}
# The "all" line's four figures: ratio rules' call rate and concordance, then the model's.
figures() { tail -1 "$1" | awk -F'|' '{print $3}'; }
mkdir -p "$out"
printf "%-18s %-8s | %-19s | %-19s | %s\n" shape setting "ratio rules" "--model" "--model --primers"
for shape in $shapes; do
  value=$(setting "$shape")
  common=(--bin "$bin" --threads "$threads" --seeds "$seeds" --depths "$depths" --imbalances 0.15
          --stutters 1 --ampsim "--$shape $value")
  mkdir -p "$out/$shape"
  "$root/bench/accuracy_bench.sh" "${common[@]}" --out "$out/$shape/model" >"$out/$shape/model.txt" 2>&1 ||
    { echo "accuracy_shapes: $shape failed; see $out/$shape/model.txt" >&2; exit 1; }
  read -r rc rk mc mk <<<"$(figures "$out/$shape/model.txt")"
  pc=- pk=-
  if [ "$with_primers" = 1 ]; then
    "$root/bench/accuracy_bench.sh" "${common[@]}" --primers --out "$out/$shape/primers" \
      >"$out/$shape/primers.txt" 2>&1 || { echo "accuracy_shapes: $shape failed; see $out/$shape/primers.txt" >&2; exit 1; }
    read -r _ _ pc pk <<<"$(figures "$out/$shape/primers.txt")"
  fi
  printf "%-18s %-8s | %8s / %8s | %8s / %8s | %8s / %8s\n" "$shape" "$value" "$rc" "$rk" "$mc" "$mk" "$pc" "$pk"
done

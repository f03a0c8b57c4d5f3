#!/usr/bin/env bash
# The workflow's calls with its defaults and with --ratio-rules on simulated plates:
#   bench/workflow_calls_bench.sh [--bin BUILD] [--cores N] [--min-pairs P] [--ampsim "ARGS"] [PLATE ...]
# A plate is "SEED:PAIRS" (default "3:100000 4:40000"): ampsim -s SEED -n PAIRS -l 8 -f 8 -r 12
# -L 250, 96 samples x 8 loci. The project names only the plate's run (every setting is the
# workflow's default). Prints per plate and rule set the call rate and the concordance over the
# sample-locus combinations with at least P true pairs (default 20), each rule set against the
# truth in its calls' length: the model's for the default (workflow/scripts/truth_lengths.py: the
# amplicon's, or the region's where the reads end before the reverse primer), and the region
# between the flanks for the ratio rules. --ampsim adds simulator
# options (e.g. "--stutter-scale 2").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build
cores=4
min_pairs=20
ampsim=
plates=()
while [ $# -gt 0 ]; do
  case $1 in
    --bin) bin=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --min-pairs) min_pairs=$2; shift 2 ;;
    --ampsim) ampsim=$2; shift 2 ;;
    -*) echo "workflow_calls_bench.sh: unknown option $1" >&2; exit 1 ;;
    *) plates+=("$1"); shift ;;
  esac
done
[ ${#plates[@]} -gt 0 ] || plates=(3:100000 4:40000)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf 'plate\trules\tcombinations\tcall rate\tconcordance\n'
for plate in "${plates[@]}"; do
  seed=${plate%%:*}
  pairs=${plate##*:}
  dir=$work/plate$seed
  "$bin/simulator/ampsim" -o "$dir/sim" -s "$seed" -n "$pairs" -l 8 -f 8 -r 12 -L 250 -t "$cores" -z $ampsim >/dev/null
  cat >"$dir/project.yaml" <<YAML
runs:
  plate:
    r1: sim/R1.fastq.gz
    r2: sim/R2.fastq.gz
    forward_index: sim/forward_index.txt
    reverse_index: sim/reverse_index.txt
    samples: sim/samples.txt
    primers: sim/primers.txt
YAML
  for rules in default ratio; do
    flags=()
    truth=$dir/truth_amplicons.tsv
    [ "$rules" = ratio ] && flags=(--ratio-rules) && truth=$dir/sim/truth/genotypes.tsv
    "$root/scripts/genotype.sh" --config "$dir/project.yaml" --cores "$cores" --bin "$bin" --out "$dir/$rules" \
      "${flags[@]}" >"$dir/$rules.log" 2>&1 || { tail -n 30 "$dir/$rules.log" >&2; exit 1; }
    # The model's lengths per locus: the amplicon's, or between anchors where no read reaches the
    # reverse primer (Loci.tsv says which).
    [ "$rules" = default ] &&
      python3 "$root/workflow/scripts/truth_lengths.py" "$dir/sim" "$truth" "$dir/$rules/tandora/Loci.tsv"
    PYTHONPATH="$root/workflow/scripts" python3 - "$truth" "$dir/$rules/genotypes.tsv" "$min_pairs" "-s $seed -n $pairs" \
      "$rules" <<'PY'
import sys

from program_tables import genotype_rows, read_truth_genotypes

truth = {(t.locus, t.sample): t for t in read_truth_genotypes(sys.argv[1])}
calls = {(r["locus"], r["sample"]): r for r in genotype_rows(sys.argv[2])}
cells = [k for k, t in truth.items() if t.pairs >= int(sys.argv[3])]
called = [k for k in cells if calls[k]["status"] == "called"]
right = sum(sorted((int(calls[k]["allele1"]), int(calls[k]["allele2"]))) ==
            sorted((truth[k].allele1, truth[k].allele2)) for k in called)
print(f"{sys.argv[4]}\t{sys.argv[5]}\t{len(cells)}\t{100 * len(called) / len(cells):.1f} %\t"
      f"{100 * right / max(1, len(called)):.2f} %")
PY
  done
done

#!/usr/bin/env bash
# Accuracy of Tandora's calls with and without --model on simulated runs through the whole
# pipeline: ampsim, Sortaplex, pooling each sample's reads (workflow/scripts/pool_reads.py), Tandora.
# Sortaplex runs twice on each run: with -D -s 0.85 -g 1 (the faithful index rule, whose output
# feeds the faithful genotype calls) and with -D --index-errors 1 (feeding Tandora --model).
# Prints, per setting summed over the seeds, the share of on-target pairs given their own sample
# and the wrong ones per 10,000 for both index rules, then call rate and concordance with the
# truth for both call modes side by side. A benchmark, not a test: it takes minutes.
#
#   bench/accuracy_bench.sh [--bin BUILD_DIR] [--out DIR] [--threads N] [--seeds "1 2 3"]
#                           [--depths "30 50 150"] [--imbalances "0.15 0.30"] [--stutters "1 2"]
#                           [--min-depth D] [--model-depth D] [--min-quality Q] [--samples F R]
#                           [--loci N] [--ampsim "MORE AMPSIM OPTIONS"] [--primers]
#
# Depth is the mean number of read pairs per sample and locus (lognormal spread, 3 % drop-outs);
# a cell is a sample and locus with at least one simulated pair. Tandora's -d is --min-depth
# (default 10, as the example uses) for the faithful rules and --model-depth (default 5) with
# --model, where the genotype quality decides the rest. --ampsim adds options to every
# simulated run (locus shapes, --min-balance, --error-scale, ...); --imbalance is then still set
# from --imbalances, and ampsim ignores it where --min-balance is given. --primers gives Tandora
# --model the run's primer table (alleles then measured between the primers).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build
out=$root/out/accuracy
threads=4
seeds="1 2 3"
depths="30 50 150"
imbalances="0.15 0.30"
stutters="1 2"
min_depth=10
model_depth=5
min_quality=20
forward=6
reverse=8
loci=8
more=
primers=0
while [ $# -gt 0 ]; do
  case $1 in
    --bin) bin=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --seeds) seeds=$2; shift 2 ;;
    --depths) depths=$2; shift 2 ;;
    --imbalances) imbalances=$2; shift 2 ;;
    --stutters) stutters=$2; shift 2 ;;
    --min-depth) min_depth=$2; shift 2 ;;
    --model-depth) model_depth=$2; shift 2 ;;
    --min-quality) min_quality=$2; shift 2 ;;
    --samples) forward=$2; reverse=$3; shift 3 ;;
    --loci) loci=$2; shift 2 ;;
    --ampsim) more=$2; shift 2 ;;
    --primers) primers=1; shift ;;
    -h|--help) sed -n '2,22p' "$0"; exit 0 ;;
    *) echo "accuracy_bench: unknown option $1" >&2; exit 1 ;;
  esac
done
for p in simulator/ampsim demultiplexer/Sortaplex genotyper/Tandora; do
  [ -x "$bin/$p" ] || { echo "accuracy_bench: $bin/$p is missing; build first (scripts/setup.sh)" >&2; exit 1; }
done
read -r -a more_options <<<"$more"

mkdir -p "$out"
table=$out/results.tsv
demux_table=$out/demux.tsv
printf "seed\timbalance\tstutter\tdepth\tmode\tcalls\tcells\tconcordant\tcall_rate\tconcordance\thet_calls\thet_truth\tcallable\tcallable_calls\tcallable_concordant\n" >"$table"
printf "seed\timbalance\tstutter\tdepth\tindex_rule\ton_target\tright\twrong\twithin_one\tright_within_one\n" \
  >"$demux_table"
samples=$((forward * reverse))
fail() { echo "accuracy_bench: $1 failed; see $2" >&2; exit 1; }
for seed in $seeds; do
  for imbalance in $imbalances; do
    for stutter in $stutters; do
      for depth in $depths; do
        run=$out/s${seed}_i${imbalance}_st${stutter}_d${depth}
        rm -rf "$run"
        mkdir -p "$run"
        # About 3 % of the pairs are off target or primer dimers.
        pairs=$(( (depth * samples * loci * 100 + 96) / 97 ))
        "$bin/simulator/ampsim" -o "$run/sim" -s "$seed" -n "$pairs" -l "$loci" -f "$forward" -r "$reverse" \
          -L 250 -z -t "$threads" --imbalance "$imbalance" --stutter-scale "$stutter" --no-sample-fastq \
          "${more_options[@]}" >"$run/ampsim.log" 2>&1 || fail ampsim "$run/ampsim.log"
        s=$run/sim
        for mode in default model; do
          if [ "$mode" = model ]; then
            index_rule=(--index-errors 1); calls=(-d "$model_depth" --model --min-quality "$min_quality")
            [ "$primers" = 1 ] && calls+=(--primers "$s/primers.txt")
          else
            index_rule=(-s 0.85 -g 1); calls=(-d "$min_depth")
          fi
          mkdir -p "$run/demux_$mode"
          "$bin/demultiplexer/Sortaplex" -f "$s/forward_index.txt" -r "$s/reverse_index.txt" -c "$s/samples.txt" \
            -p "$s/primers.txt" -1 "$s/R1.fastq.gz" -2 "$s/R2.fastq.gz" -o "$run/demux_$mode" -D -t "$threads" \
            "${index_rule[@]}" >"$run/sortaplex_$mode.log" 2>&1 || fail Sortaplex "$run/sortaplex_$mode.log"
          score=$(python3 "$root/bench/accuracy_demux.py" "$s" "$run/demux_$mode")
          printf "%s\t%s\t%s\t%s\t%s\t%s\n" "$seed" "$imbalance" "$stutter" "$depth" "${index_rule[*]}" "$score" \
            >>"$demux_table"
          python3 "$root/workflow/scripts/pool_reads.py" --sample-list "$run/gathered_$mode" .fastq run \
            "$run/demux_$mode" "$s/samples.txt" "$s/primers.txt" >"$run/gather_$mode.log" 2>&1 ||
            fail pooling "$run/gather_$mode.log"
          g=$run/$mode
          mkdir -p "$g"
          "$bin/genotyper/Tandora" -f "$run/gathered_$mode/sample_list.txt" -o "$g" -t "$threads" \
            "${calls[@]}" >"$g/tandora.log" 2>&1 || fail Tandora "$g/tandora.log"
          score=$(python3 "$root/bench/accuracy_score.py" "$s" "$g")
          printf "%s\t%s\t%s\t%s\t%s\t%s\n" "$seed" "$imbalance" "$stutter" "$depth" "$mode" "$score" >>"$table"
          rm -rf "$run/demux_$mode" "$run/gathered_$mode"
        done
        rm -rf "$s/R1.fastq.gz" "$s/R2.fastq.gz" "$s/truth/pairs.tsv.gz"
      done
    done
  done
done

python3 - "$table" "$demux_table" "$min_depth" "$model_depth" "$min_quality" "$seeds" "$more" <<'PY'
import sys
from collections import defaultdict
rows = [l.rstrip("\n").split("\t") for l in open(sys.argv[1])][1:]
demux_rows = [l.rstrip("\n").split("\t") for l in open(sys.argv[2])][1:]
d, model_d, q, seeds, more = sys.argv[3:8]
print(f"seeds {seeds}{'; ampsim ' + more if more else ''}")
print("Samples: on-target pairs given their own sample, wrong ones per 10,000 on-target pairs, and the")
print("  share right of those given their locus whose two indexes were read with at most one edit each")
print("  Sortaplex -D -s 0.85 -g 1 (faithful) | Sortaplex -D --index-errors 1 (accurate)")
print("Genotypes: call rate and concordance of the calls with the truth; then the calls' observed")
print("  heterozygosity against the truth's over the same cells, and call rate and concordance over")
print("  the cells whose alleles the reads measure (none runs past the read)")
print(f"  Tandora -d {d} (faithful) | Tandora -d {model_d} --model --min-quality {q} (accurate)")
print()
print("                        |           samples: faithful               accurate |"
      "    genotypes: faithful         accurate | heterozygosity: faithful  accurate |"
      " measured: faithful         accurate")
print("imbalance stutter depth |    right  wrong  <=1 edit    right  wrong  <=1 edit |"
      " call rate  concord  call rate  concord |   calls  truth   calls  truth |"
      " call rate  concord  call rate  concord")
demux = defaultdict(lambda: defaultdict(lambda: [0] * 5))
for seed, imb, st, depth, rule, *counts in demux_rows:
    t = demux[(float(imb), float(st), int(depth))]["model" if "index-errors" in rule else "default"]
    for i, c in enumerate(counts):
        t[i] += int(c)
by = defaultdict(lambda: defaultdict(lambda: [0] * 8))
for seed, imb, st, depth, mode, calls, cells, right, _, _, *more in rows:
    t = by[(float(imb), float(st), int(depth))][mode]
    for i, c in enumerate([calls, cells, right] + more):
        t[i] += int(c)
total = defaultdict(lambda: [0] * 8)
total_demux = defaultdict(lambda: [0] * 5)
def figures(key):
    line = ""
    for mode in ("default", "model"):
        on_target, right, wrong, within_one, right_within_one = demux[key][mode] if key else total_demux[mode]
        line += (f" {100 * right / max(on_target, 1):7.2f}% {1e4 * wrong / max(on_target, 1):6.2f}"
                 f" {100 * right_within_one / max(within_one, 1):8.2f}%")
    line += " |"
    counts = {mode: by[key][mode] if key else total[mode] for mode in ("default", "model")}
    for mode in ("default", "model"):
        calls, cells, right = counts[mode][:3]
        line += f" {100 * calls / max(cells, 1):8.1f}% {100 * right / max(calls, 1):7.2f}%"
    line += " |"
    for mode in ("default", "model"):
        calls, het_calls, het_truth = counts[mode][0], counts[mode][3], counts[mode][4]
        line += f"   {het_calls / max(calls, 1):.3f}  {het_truth / max(calls, 1):.3f}"
    line += " |"
    for mode in ("default", "model"):
        cells, calls, right = counts[mode][5:8]
        line += f" {100 * calls / max(cells, 1):8.1f}% {100 * right / max(calls, 1):7.2f}%"
    return line
for key in sorted(by):
    for mode in ("default", "model"):
        for i in range(8):
            total[mode][i] += by[key][mode][i]
        for i in range(5):
            total_demux[mode][i] += demux[key][mode][i]
    imb, st, depth = key
    print(f"{imb:9.2f} {st:7.0f} {depth:5d} |" + figures(key))
print(f"{'all':>23} |" + figures(None))
PY

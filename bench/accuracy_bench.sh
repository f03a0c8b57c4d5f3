#!/usr/bin/env bash
# Accuracy of Tandora's calls with and without --model on simulated runs through the whole
# pipeline: ampsim, Sortaplex (-D -s 0.85 -g 1, and --index-errors 1 where Sortaplex has it),
# gathering each sample's reads (scripts/gather_samples.py), Tandora. Prints, per setting,
# concordance with the truth and call rate for both modes side by side, then the same over all
# seeds. A benchmark, not a test: it takes minutes.
#
#   bench/accuracy_bench.sh [--bin BUILD_DIR] [--out DIR] [--threads N] [--seeds "1 2 3"]
#                           [--depths "30 50 150"] [--imbalances "0.15 0.30"] [--stutters "1 2"]
#                           [--min-depth D] [--min-quality Q] [--samples F R] [--loci N]
#
# Depth is the mean number of read pairs per sample and locus (lognormal spread, 3 % drop-outs);
# a cell is a sample and locus with at least one simulated pair.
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
min_quality=20
forward=6
reverse=8
loci=8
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
    --min-quality) min_quality=$2; shift 2 ;;
    --samples) forward=$2; reverse=$3; shift 3 ;;
    --loci) loci=$2; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "accuracy_bench: unknown option $1" >&2; exit 1 ;;
  esac
done
for p in simulator/ampsim demultiplexer/Sortaplex genotyper/Tandora; do
  [ -x "$bin/$p" ] || { echo "accuracy_bench: $bin/$p is missing; build first (scripts/setup.sh)" >&2; exit 1; }
done
index_errors=()
if "$bin/demultiplexer/Sortaplex" -h 2>&1 | grep -q -- "--index-errors"; then index_errors=(--index-errors 1); fi

mkdir -p "$out"
table=$out/results.tsv
printf "seed\timbalance\tstutter\tdepth\tmode\tcalls\tcells\tconcordant\tcall_rate\tconcordance\n" >"$table"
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
          >"$run/ampsim.log" 2>&1 || fail ampsim "$run/ampsim.log"
        s=$run/sim
        mkdir -p "$run/demux"
        "$bin/demultiplexer/Sortaplex" -f "$s/forward_index.txt" -r "$s/reverse_index.txt" -c "$s/samples.txt" \
          -p "$s/primers.txt" -1 "$s/R1.fastq.gz" -2 "$s/R2.fastq.gz" -o "$run/demux" -D -s 0.85 -g 1 \
          -t "$threads" "${index_errors[@]}" >"$run/sortaplex.log" 2>&1 || fail Sortaplex "$run/sortaplex.log"
        python3 "$root/scripts/gather_samples.py" "$run/demux" "$s/samples.txt" "$s/primers.txt" "$run/gathered" \
          >"$run/gather.log" 2>&1 || fail gathering "$run/gather.log"
        for mode in default model; do
          g=$run/$mode
          mkdir -p "$g"
          extra=()
          [ "$mode" = model ] && extra=(--model --min-quality "$min_quality")
          "$bin/genotyper/Tandora" -f "$run/gathered/sample_list.txt" -o "$g" -d "$min_depth" -t "$threads" \
            "${extra[@]}" >"$g/tandora.log" 2>&1 || fail Tandora "$g/tandora.log"
          score=$(python3 "$root/bench/accuracy_score.py" "$s" "$g")
          printf "%s\t%s\t%s\t%s\t%s\t%s\n" "$seed" "$imbalance" "$stutter" "$depth" "$mode" "$score" >>"$table"
        done
        rm -rf "$run/demux" "$run/gathered" "$s/R1.fastq.gz" "$s/R2.fastq.gz" "$s/truth/pairs.tsv.gz"
      done
    done
  done
done

python3 - "$table" "${index_errors[*]:-}" "$min_depth" "$min_quality" <<'PY'
import sys
from collections import defaultdict
rows = [l.rstrip("\n").split("\t") for l in open(sys.argv[1])][1:]
index_errors, d, q = sys.argv[2], sys.argv[3], sys.argv[4]
print(f"Sortaplex -D -s 0.85 -g 1 {index_errors}; Tandora -d {d} (--model --min-quality {q})")
print("imbalance stutter depth | default: call rate  concordance | model: call rate  concordance")
by = defaultdict(lambda: defaultdict(lambda: [0, 0, 0]))
for seed, imb, st, depth, mode, calls, cells, right, *_ in rows:
    t = by[(float(imb), float(st), int(depth))][mode]
    t[0] += int(calls); t[1] += int(cells); t[2] += int(right)
for (imb, st, depth), modes in sorted(by.items()):
    line = f"{imb:9.2f} {st:7.0f} {depth:5d} |"
    for mode in ("default", "model"):
        calls, cells, right = modes[mode]
        line += f"  {100 * calls / cells:14.1f} % {100 * right / max(calls, 1):10.2f} % |"
    print(line.rstrip("|"))
PY

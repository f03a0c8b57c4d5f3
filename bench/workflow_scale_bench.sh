#!/usr/bin/env bash
# The whole workflow against its two programs alone, on simulated plates of 384 samples x 48 loci:
#   bench/workflow_scale_bench.sh [--bin BUILD] [--work DIR] [--cores N] [--keep] [PAIRS ...]
# For each PAIRS (default 2000000) ampsim writes a plate (-n PAIRS -f 16 -r 24 -l 48 -L 250,
# gzip). Sortaplex alone (the workflow's options: -D --index-errors 1 --primer-errors 2
# --gzip-output) and Tandora alone over its tree (each sample's files with --origins, --model
# -d 5) are timed with GNU time, then scripts/genotype.sh in joint and in per-locus mode (the
# project names only the plate; every other setting is the workflow's default), each step's wall
# time and peak memory from its benchmark file (logs/benchmarks/; Snakemake samples the memory
# every half second). All on N cores (default 8). Prints, and keeps in WORK/results.tsv, one row
# per plate, run and step: wall seconds and peak MB; "workflow / programs" is the workflow's wall
# time over the two programs' alone. The plates are deleted afterwards unless --keep (WORK
# default: out/workflow_scale_bench; 2 M pairs take about 1.5 GB of disk, 20 M pairs 15 GB).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build
work=$root/out/workflow_scale_bench
cores=8
keep=0
sizes=()
while [ $# -gt 0 ]; do
  case $1 in
    --bin) bin=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,13s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "workflow_scale_bench.sh: unknown option $1" >&2; exit 1 ;;
    *) sizes+=("$1"); shift ;;
  esac
done
[ ${#sizes[@]} -gt 0 ] || sizes=(2000000)
. "$root/bench/ensure_tool.sh"
ensure /usr/bin/time time || { echo "workflow_scale_bench.sh: GNU time is needed" >&2; exit 1; }
bin=$(cd "$bin" && pwd)
mkdir -p "$work"
work=$(cd "$work" && pwd)
results=$work/results.tsv
printf 'plate\trun\tstep\twall_s\tpeak_mb\n' >"$results"
echo "workflow_scale_bench: load before the runs: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores" >&2

timed() {  # PLATE RUN COMMAND...: one row from GNU time
  local plate=$1 run=$2 stats
  shift 2
  stats=$(mktemp)
  /usr/bin/time -f '%e %M' -o "$stats" "$@" >/dev/null 2>&1 || { echo "workflow_scale_bench: $run failed" >&2; exit 1; }
  read -r wall kb <"$stats"
  rm -f "$stats"
  printf '%s\t%s\t%s\t%s\t%d\n' "$plate" "$run" all "$wall" $((kb / 1024)) >>"$results"
}

for pairs in "${sizes[@]}"; do
  dir=$work/plate_$pairs
  rm -rf "$dir"
  "$bin/simulator/ampsim" -o "$dir/sim" -s 1 -n "$pairs" -l 48 -f 16 -r 24 -L 250 -z -t "$cores" \
    --no-sample-fastq >/dev/null
  sim=$dir/sim
  mkdir -p "$dir/alone/demux" "$dir/alone/tandora"
  timed "$pairs" sortaplex "$bin/demultiplexer/Sortaplex" -f "$sim/forward_index.txt" -r "$sim/reverse_index.txt" \
    -c "$sim/samples.txt" -p "$sim/primers.txt" -1 "$sim/R1.fastq.gz" -2 "$sim/R2.fastq.gz" -D --index-errors 1 \
    --primer-errors 2 --gzip-output -t "$cores" -o "$dir/alone/demux"
  # Each sample's files in primer-table order, as the workflow lists them.
  awk 'NR == FNR { if (NF) loci[++n] = $1; next } NF {
         for (i = 1; i <= n; i++) {
           path = dir "/" loci[i] "/" $1 ".R1.fastq.gz"
           if ((getline line < path) > 0) print $1 "\t" path "\t" loci[i]
           close(path)
         } }' dir="$dir/alone/demux" "$sim/primers.txt" "$sim/samples.txt" >"$dir/alone/sample_list.txt"
  timed "$pairs" tandora "$bin/genotyper/Tandora" -f "$dir/alone/sample_list.txt" -o "$dir/alone/tandora" \
    -t "$cores" --origins "$dir/alone/tandora/origins.tsv" --model -d 5
  for mode in joint per-locus; do
    cat >"$dir/$mode.yaml" <<YAML
runs:
  plate:
    r1: sim/R1.fastq.gz
    r2: sim/R2.fastq.gz
    forward_index: sim/forward_index.txt
    reverse_index: sim/reverse_index.txt
    samples: sim/samples.txt
    primers: sim/primers.txt
    sortaplex: {threads: $cores}
tandora: {mode: $mode, threads: $cores}
YAML
    timed "$pairs" "workflow $mode" "$root/scripts/genotype.sh" --config "$dir/$mode.yaml" --cores "$cores" \
      --bin "$bin" --out "$dir/$mode"
    # Each step's benchmark: the steps of one rule (per-locus Tandora) as their sum and largest peak.
    python3 - "$dir/$mode/logs/benchmarks" "$pairs" "workflow $mode" >>"$results" <<'PY'
import csv
import os
import sys

folder, plate, run = sys.argv[1:]
steps = {}
for parent, _, names in sorted(os.walk(folder)):
    for name in sorted(names):
        with open(os.path.join(parent, name)) as f:
            row = next(csv.DictReader(f, delimiter="\t"))
        rule = os.path.relpath(os.path.join(parent, name), folder).split(os.sep)[0].removesuffix(".tsv")
        wall, peak, count = steps.get(rule, (0.0, 0.0, 0))
        steps[rule] = (wall + float(row["s"]), max(peak, float(row["max_rss"] or 0)), count + 1)
for rule, (wall, peak, count) in steps.items():
    label = rule if count == 1 else f"{rule} ({count} jobs, summed)"
    print(f"{plate}\t{run}\t{label}\t{wall:.2f}\t{peak:.0f}")
PY
  done
  [ "$keep" = 1 ] || rm -rf "$dir"
done
echo "workflow_scale_bench: load after the runs: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
column -t -s $'\t' "$results"
python3 - "$results" <<'PY'
import csv
import sys
from collections import defaultdict

walls = defaultdict(dict)
with open(sys.argv[1]) as f:
    for r in csv.DictReader(f, delimiter="\t"):
        if r["step"] == "all":
            walls[r["plate"]][r["run"]] = float(r["wall_s"])
for plate, w in walls.items():
    programs = w["sortaplex"] + w["tandora"]
    for run in ("workflow joint", "workflow per-locus"):
        print(f"{plate} pairs: {run} / programs = {w[run]:.1f} s / {programs:.1f} s = {w[run] / programs:.2f}")
PY

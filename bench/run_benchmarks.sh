#!/usr/bin/env bash
# Whole-run benchmarks of Sortaplex and Tandora on simulated runs, next to the Debian-packaged
# programs that do the same jobs, then the microbenchmarks.
#   bench/run_benchmarks.sh [--build DIR] [--threads "1 2 4 8"] [--work DIR] [--micro-limit S] [PAIRS...]
# PAIRS are the sizes of the simulated runs in read pairs (default: 20000 80000 320000).
# For each size, ampsim makes a run (250-base reads, 48 samples, 8 loci, gzip); Sortaplex
# demultiplexes it and Tandora genotypes the gathered reads at each thread count. Each run is
# measured with GNU time: wall time, CPU time (user + system), peak memory, and throughput
# (pairs per second for Sortaplex and cutadapt, reads per second for Tandora, distinct reads
# per second for trf). cutadapt demultiplexes the same pairs with the index, tail and primer
# of each locus as anchored 5' adapters (15% errors, no indels: its indexed demultiplexing
# mode); trf searches the same distinct reads for repeats of 2 to 5 bases. Both are installed
# with apt-get when missing; "ratio" is their wall time over ours on the same data and threads.
# The work directory defaults to out/bench. Each microbenchmark program is stopped after S
# seconds (default 120).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
threads="1 2 4 8"
work=$root/out/bench
micro_limit=120
sizes=()
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --micro-limit) micro_limit=$2; shift 2 ;;
    -h|--help) sed -n '2,16s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "run_benchmarks.sh: unknown option $1" >&2; exit 1 ;;
    *) sizes+=("$1"); shift ;;
  esac
done
[ ${#sizes[@]} -gt 0 ] || sizes=(20000 80000 320000)

. "$root/bench/ensure_tool.sh"
ensure /usr/bin/time time || { echo "run_benchmarks.sh: GNU time is needed" >&2; exit 1; }
have_cutadapt=1; ensure cutadapt cutadapt || have_cutadapt=0
have_trf=1; ensure trf trf || have_trf=0

if [ ! -x "$build/demultiplexer/Sortaplex" ] || [ ! -x "$build/genotyper/Tandora" ] || [ ! -x "$build/simulator/ampsim" ]; then
  "$root/scripts/setup.sh" "$build" >/dev/null
fi
ampsim=$build/simulator/ampsim
sortaplex=$build/demultiplexer/Sortaplex
tandora=$build/genotyper/Tandora
mkdir -p "$work"
work=$(cd "$work" && pwd)
table=$work/results.tsv
printf "program\tsize\tthreads\twall_s\tcpu_s\tpeak_mb\tthroughput\tunit\n" >"$table"
max_threads=$(for t in $threads; do echo "$t"; done | sort -n | tail -1)

# measure PROGRAM SIZE THREADS ITEMS UNIT LOG command...: runs the command under GNU time and
# adds a row to the table; a failing command stops the script with its log's end.
measure() {
  local program=$1 size=$2 t=$3 items=$4 unit=$5 log=$6
  shift 6
  local status=0
  /usr/bin/time -v -o "$log.time" "$@" >"$log" 2>&1 || status=$?
  # trf's exit status is not a success flag (it reports a count); it must have written hits.
  if [ "$program" = trf ] && [ -s "$log" ] && ! grep -qi error "$log"; then status=0; fi
  if [ $status -ne 0 ]; then
    echo "run_benchmarks.sh: $program failed (status $status): $*" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
  python3 - "$log.time" "$program" "$size" "$t" "$items" "$unit" >>"$table" <<'PY'
import sys
path, program, size, threads, items, unit = sys.argv[1:]
v = {}
for line in open(path):
    key, _, value = line.strip().rpartition(": ")
    v[key] = value
parts = [float(p) for p in v["Elapsed (wall clock) time (h:mm:ss or m:ss)"].split(":")]
wall = sum(p * 60 ** i for i, p in enumerate(reversed(parts)))
cpu = float(v["User time (seconds)"]) + float(v["System time (seconds)"])
peak = int(v["Maximum resident set size (kbytes)"]) / 1024
rate = int(items) / wall if wall > 0 else float("inf")
print(f"{program}\t{size}\t{threads}\t{wall:.2f}\t{cpu:.2f}\t{peak:.1f}\t{rate:.0f}\t{unit}")
PY
  tail -n 1 "$table" | awk -F'\t' '{printf "  %-9s %9s pairs  %2s threads  %8.2f s wall  %8.2f s cpu  %8.1f MB  %10s %s/s\n", $1, $2, $3, $4, $5, $6, $7, $8}'
}

for size in "${sizes[@]}"; do
  dir=$work/run_$size
  rm -rf "$dir"
  mkdir -p "$dir"
  echo "bench: run of $size pairs"
  measure ampsim "$size" "$max_threads" "$size" pairs "$dir/ampsim.log" \
    "$ampsim" -o "$dir/sim" -s 11 -n "$size" -L 250 -f 6 -r 8 -l 8 -z -t "$max_threads" --no-sample-fastq
  sim=$dir/sim
  for t in $threads; do
    rm -rf "$dir/demux"
    mkdir -p "$dir/demux"
    measure Sortaplex "$size" "$t" "$size" pairs "$dir/sortaplex_$t.log" \
      "$sortaplex" -f "$sim/forward_index.txt" -r "$sim/reverse_index.txt" -c "$sim/samples.txt" \
      -p "$sim/primers.txt" -1 "$sim/R1.fastq.gz" -2 "$sim/R2.fastq.gz" -o "$dir/demux" -D -s 0.85 -g 1 -t "$t"
  done
  python3 "$root/workflow/scripts/pool_reads.py" --sample-list "$dir/samples" .fastq run "$dir/demux" "$sim/samples.txt" \
    "$sim/primers.txt" >/dev/null
  reads=$(cat "$dir"/samples/*.fastq | awk 'END { print NR / 4 }')
  for t in $threads; do
    rm -rf "$dir/genotypes_$t"
    mkdir -p "$dir/genotypes_$t"
    measure Tandora "$size" "$t" "$reads" reads "$dir/tandora_$t.log" \
      "$tandora" -f "$dir/samples/sample_list.txt" -o "$dir/genotypes_$t" -d 10 -t "$t"
  done
  for t in $threads; do
    cmp -s "$dir/genotypes_$t/Genotype.txt" "$dir/genotypes_1/Genotype.txt" 2>/dev/null ||
      [ ! -e "$dir/genotypes_1" ] || { echo "run_benchmarks.sh: Tandora's genotypes differ between thread counts" >&2; exit 1; }
  done

  if [ $have_cutadapt = 1 ]; then
    # Each locus in both orientations: index, tail and primer anchored at the read start.
    PYTHONPATH="$root/workflow/scripts" python3 - "$sim" >"$dir/adapters.fasta" <<'PY'
import sys
from tables import index_entries, triples
sim = sys.argv[1]
fwd, rev = (index_entries(f"{sim}/{name}") for name in ("forward_index.txt", "reverse_index.txt"))
for locus, fp, rp in triples(f"{sim}/primers.txt"):
    for name, seq, _ in fwd:
        print(f">{name}_{locus}_F\n^{seq}TGTAAAACGACGGCCAGT{fp}")
    for name, seq, _ in rev:
        print(f">{name}_{locus}_R\n^{seq}CAGGAAACAGCTATGACC{rp}")
PY
    for t in $threads; do
      rm -rf "$dir/cutadapt"
      mkdir -p "$dir/cutadapt"
      measure cutadapt "$size" "$t" "$size" pairs "$dir/cutadapt_$t.log" \
        cutadapt -j "$t" -e 0.15 --no-indels -g "file:$dir/adapters.fasta" -G "file:$dir/adapters.fasta" \
        -o "$dir/cutadapt/{name}.R1.fastq" -p "$dir/cutadapt/{name}.R2.fastq" "$sim/R1.fastq.gz" "$sim/R2.fastq.gz"
    done
    rm -rf "$dir/cutadapt"
  fi
  if [ $have_trf = 1 ]; then
    # The distinct reads that Tandora scans, as FASTA.
    cat "$dir"/samples/*.fastq | awk 'NR % 4 == 2 && !seen[$0]++ { print ">u" ++n; print }' >"$dir/distinct.fasta"
    distinct=$(awk 'END { print NR / 2 }' "$dir/distinct.fasta")
    # trf is single-threaded; it is compared with Tandora at one thread.
    (cd "$dir" && measure trf "$size" 1 "$distinct" distinct_reads "$dir/trf.log" \
      trf distinct.fasta 2 7 7 80 10 24 5 -h -ngs)
  fi
  rm -rf "$dir/demux" "$dir"/genotypes_* "$dir/samples"
done

python3 - "$table" <<'PY'
import math
import sys
from collections import defaultdict
rows = [l.rstrip("\n").split("\t") for l in open(sys.argv[1])][1:]
by = {(r[0], int(r[1]), int(r[2])): r for r in rows}
print()
print("Whole-run benchmarks (wall and CPU seconds, peak memory in MB, throughput per second)")
print(f"{'program':10}{'pairs':>9}{'threads':>8}{'wall':>9}{'cpu':>9}{'peak MB':>9}{'throughput':>12}  unit")
for r in rows:
    print(f"{r[0]:10}{r[1]:>9}{r[2]:>8}{float(r[3]):>9.2f}{float(r[4]):>9.2f}{float(r[5]):>9.1f}{int(r[6]):>12}  {r[7]}/s")
print()
print("Speed-up over one thread (wall)")
for program in ("Sortaplex", "Tandora", "cutadapt"):
    for size in sorted({k[1] for k in by if k[0] == program}):
        base = by.get((program, size, 1))
        if not base:
            continue
        ups = [f"{t} threads x{float(base[3]) / max(float(by[(program, size, t)][3]), 1e-9):.2f}"
               for t in sorted(k[2] for k in by if k[0] == program and k[1] == size) if t != 1]
        print(f"  {program:10}{size:>9} pairs: " + ", ".join(ups))
print()
print("Peer ratios (their wall time / ours, same data and threads)")
for (program, size, t), r in sorted(by.items()):
    if program == "cutadapt" and ("Sortaplex", size, t) in by:
        print(f"  cutadapt / Sortaplex {size:>9} pairs {t} threads: {float(r[3]) / max(float(by[('Sortaplex', size, t)][3]), 1e-9):.2f}")
    if program == "trf" and ("Tandora", size, 1) in by:
        print(f"  trf / Tandora        {size:>9} pairs 1 thread:  {float(r[3]) / max(float(by[('Tandora', size, 1)][3]), 1e-9):.2f}")
print()
print("Growth with input size: cost ~ size^k between the smallest and largest run (k = 1 is linear)")
for program in ("ampsim", "Sortaplex", "Tandora", "cutadapt", "trf"):
    for t in sorted({k[2] for k in by if k[0] == program}):
        sizes = sorted(k[1] for k in by if k[0] == program and k[2] == t)
        if len(sizes) < 2:
            continue
        a, b = by[(program, sizes[0], t)], by[(program, sizes[-1], t)]
        wa, wb = max(float(a[4]), 0.01), max(float(b[4]), 0.01)
        k = math.log(wb / wa) / math.log(sizes[-1] / sizes[0])
        ma, mb = float(a[5]), float(b[5])
        print(f"  {program:10}{t:>3} threads: cpu {wa:.2f} s -> {wb:.2f} s (k = {k:.2f}), peak memory {ma:.0f} -> {mb:.0f} MB")
PY

echo
echo "Microbenchmarks"
for bench in "$build"/bench/*_bench; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  status=0
  timeout "$micro_limit" "$bench" --benchmark_min_time=0.1 >"$work/$(basename "$bench").txt" 2>&1 || status=$?
  grep -v '^\*\*\*WARNING' "$work/$(basename "$bench").txt" || true
  if [ $status = 124 ]; then
    echo "bench: $(basename "$bench") stopped after $micro_limit s"
  elif [ $status != 0 ]; then
    echo "run_benchmarks.sh: $(basename "$bench") failed (status $status)" >&2
  fi
done
echo
echo "bench: $(nproc) cores; table in $table"

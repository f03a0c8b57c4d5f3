#!/usr/bin/env bash
# Tandora end to end next to trf, the general tandem-repeat finder, on the same distinct reads.
#   bench/tandora_bench.sh [--build DIR] [--work DIR] [--threads N] [--realistic-pairs N]
#                          [--large-pairs N] [--no-large] [--no-trf-large-1]
# Two runs are made with ampsim (2 x 250 bases, gzip): the realistic one (96 samples, 24 loci,
# 200,000 pairs by default) and a large one (384 samples, 48 loci, 10,000,000 pairs by default,
# one Tandora read per pair; it needs about 8 GB of disk while it exists and is deleted
# afterwards). On each, Tandora genotypes ampsim's per-sample reads at 1 and N threads (default
# 8), and trf searches the distinct reads that Tandora scans for repeats of up to 5 bases, on one
# core and split into N parts run side by side. Each job is measured with GNU time (wall time and
# peak memory); "trf / Tandora" is trf's wall time over Tandora's at the same core count.
# --no-large leaves the large run out; --no-trf-large-1 leaves out trf on one core there (it
# takes about as long as all the rest). trf is installed with apt-get when missing. The table is
# kept in WORK/results.tsv (default WORK: out/tandora_bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
work=$root/out/tandora_bench
threads=8
realistic_pairs=200000
large_pairs=10000000
large=1
trf_large_1=1
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --realistic-pairs) realistic_pairs=$2; shift 2 ;;
    --large-pairs) large_pairs=$2; shift 2 ;;
    --no-large) large=0; shift ;;
    --no-trf-large-1) trf_large_1=0; shift ;;
    -h|--help) sed -n '2,15s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "tandora_bench.sh: unknown argument $1" >&2; exit 1 ;;
  esac
done

. "$root/bench/ensure_tool.sh"
ensure /usr/bin/time time || { echo "tandora_bench.sh: GNU time is needed" >&2; exit 1; }
ensure trf trf || { echo "tandora_bench.sh: trf is needed" >&2; exit 1; }

if [ ! -x "$build/genotyper/Tandora" ] || [ ! -x "$build/simulator/ampsim" ]; then
  "$root/scripts/setup.sh" "$build" >/dev/null
fi
ampsim=$build/simulator/ampsim
tandora=$build/genotyper/Tandora
mkdir -p "$work"
work=$(cd "$work" && pwd)
table=$work/results.tsv
printf "run\tprogram\tcores\twall_s\tpeak_mb\n" >"$table"

# measure RUN PROGRAM CORES LOG command...: runs the command under GNU time and adds a row.
measure() {
  local run=$1 program=$2 cores=$3 log=$4
  shift 4
  local status=0
  /usr/bin/time -v -o "$log.time" "$@" >"$log" 2>&1 || status=$?
  if [ $status -ne 0 ]; then
    echo "tandora_bench.sh: $program failed (status $status): $*" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
  python3 - "$log.time" "$run" "$program" "$cores" >>"$table" <<'PY'
import sys
path, run, program, cores = sys.argv[1:]
v = {}
for line in open(path):
    key, _, value = line.strip().rpartition(": ")
    v[key] = value
parts = [float(p) for p in v["Elapsed (wall clock) time (h:mm:ss or m:ss)"].split(":")]
wall = sum(p * 60 ** i for i, p in enumerate(reversed(parts)))
peak = int(v["Maximum resident set size (kbytes)"]) / 1024
print(f"{run}\t{program}\t{cores}\t{wall:.2f}\t{peak:.1f}")
PY
  tail -n 1 "$table" | awk -F'\t' '{printf "  %-10s %-9s %2s cores  %8.2f s wall  %8.1f MB peak\n", $1, $2, $3, $4, $5}'
}

# trf's exit status is the number of repeats it found, not a success flag; it succeeded when
# it printed its output and no error.
run_trf() {
  local fasta=$1
  trf "$fasta" 2 7 7 80 10 24 5 -h -ngs >"$fasta.trf" 2>"$fasta.trf.err" || true
  if grep -qi error "$fasta.trf.err" || [ ! -s "$fasta.trf" ]; then
    echo "trf failed on $fasta" >&2
    return 1
  fi
}
export -f run_trf

# bench_run NAME PAIRS SAMPLE_ARGS LOCI TRF_ONE_CORE
bench_run() {
  local name=$1 pairs=$2 sample_args=$3 loci=$4 trf_one=$5
  local dir=$work/$name
  rm -rf "$dir"
  mkdir -p "$dir"
  echo "bench: $name run, $pairs pairs ($sample_args, $loci loci)"
  # shellcheck disable=SC2086
  "$ampsim" -o "$dir/sim" -s 14 -n "$pairs" -l "$loci" $sample_args -L 250 -z -t "$threads" >"$dir/ampsim.log"
  local list=$dir/sim/sample_list.txt
  for t in 1 "$threads"; do
    mkdir -p "$dir/tandora_$t"
    measure "$name" Tandora "$t" "$dir/tandora_$t.log" "$tandora" -f "$list" -o "$dir/tandora_$t" -t "$t"
  done
  for f in seqStat.txt Depth.txt Genotype.txt; do
    cmp -s "$dir/tandora_1/$f" "$dir/tandora_$threads/$f" ||
      { echo "tandora_bench.sh: $f differs between 1 and $threads threads" >&2; exit 1; }
  done
  # The distinct reads, as Tandora's catalogue holds them.
  awk '{ print $2 }' "$list" | xargs zcat -f | awk 'NR % 4 == 2 && !seen[$0]++ { print ">u" ++n; print }' >"$dir/distinct.fasta"
  echo "  $(( $(wc -l <"$dir/distinct.fasta") / 2 )) distinct reads"
  if [ "$trf_one" = 1 ]; then
    (cd "$dir" && measure "$name" trf 1 "$dir/trf_1.log" bash -c 'run_trf distinct.fasta')
  fi
  mkdir -p "$dir/split"
  awk -v parts="$threads" -v dir="$dir/split" '/^>/ { part = int(n++ % parts) } { print > (dir "/part" part ".fasta") }' "$dir/distinct.fasta"
  (cd "$dir/split" && measure "$name" trf "$threads" "$dir/trf_$threads.log" \
    bash -c 'for f in part*.fasta; do run_trf "$f" & done; status=0; for job in $(jobs -p); do wait "$job" || status=1; done; exit $status')
  rm -rf "$dir/sim" "$dir/split" "$dir"/distinct.fasta* "$dir"/tandora_*/seqStat.txt
}

bench_run realistic "$realistic_pairs" "-f 8 -r 12" 24 1
if [ $large = 1 ]; then
  free_gb=$(df -Pk "$work" | awk 'NR == 2 { print int($4 / 1048576) }')
  need_gb=$(( large_pairs * 8 / 10000000 + 2 ))
  if [ "$free_gb" -lt "$need_gb" ]; then
    echo "tandora_bench.sh: the large run needs about $need_gb GB of disk, $free_gb GB free" >&2
    exit 1
  fi
  bench_run large "$large_pairs" "-f 16 -r 24" 48 "$trf_large_1"
fi

python3 - "$table" "$threads" <<'PY'
import sys
rows = [l.rstrip("\n").split("\t") for l in open(sys.argv[1])][1:]
threads = sys.argv[2]
by = {(r[0], r[1], r[2]): r for r in rows}
print()
print(f"{'run':10}{'program':10}{'cores':>6}{'wall s':>10}{'peak MB':>10}")
for r in rows:
    print(f"{r[0]:10}{r[1]:10}{r[2]:>6}{float(r[3]):>10.2f}{float(r[4]):>10.1f}")
print()
for run in dict.fromkeys(r[0] for r in rows):
    for cores in ("1", threads):
        ours, theirs = by.get((run, "Tandora", cores)), by.get((run, "trf", cores))
        if ours and theirs:
            ratio = float(theirs[3]) / max(float(ours[3]), 1e-9)
            print(f"  {run:10} {cores:>2} cores: trf / Tandora = {ratio:.2f}")
PY
echo "bench: $(nproc) cores; table in $table"

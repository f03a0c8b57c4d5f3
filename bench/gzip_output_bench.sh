#!/usr/bin/env bash
# Sortaplex's plain and gzip output side by side: time, memory and the tree's size on disk.
#   bench/gzip_output_bench.sh [--build DIR] [--work DIR] [--pairs N] [--threads T] [--repeats R]
# The run (ampsim, 2 x 250 bases, plain FASTQ) has N pairs (default 1,000,000); Sortaplex runs
# at T threads (default 8) with and without --gzip-output, R rounds (default 3) of both, and the
# fastest run of each counts. One row per output: wall and processor seconds (GNU time), peak
# memory, the FASTQ tree's bytes (the summary apart) and those bytes scaled to 20 M pairs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
work=$root/out/gzip_output_bench
pairs=1000000
threads=8
repeats=3
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --pairs) pairs=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --repeats) repeats=$2; shift 2 ;;
    -h|--help) sed -n '2,7s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "gzip_output_bench.sh: unknown argument $1" >&2; exit 1 ;;
  esac
done
[ -x /usr/bin/time ] || { echo "gzip_output_bench.sh: GNU time is needed" >&2; exit 1; }
sortaplex=$build/demultiplexer/Sortaplex
mkdir -p "$work"
run=$work/run
[ -f "$run/R2.fastq" ] || "$build/simulator/ampsim" -o "$run" -n "$pairs" -L 250 -t "$threads" \
  --no-sample-fastq >/dev/null
printf "output\tpairs\tthreads\twall_s\tcpu_s\tpeak_mb\ttree_bytes\ttree_gb_at_20M\n"
for mode in plain gzip; do
  best=""
  for ((round = 0; round < repeats; round++)); do
    out=$work/out_$mode
    rm -rf "$out" && mkdir -p "$out"
    extra=()
    [ "$mode" = gzip ] && extra=(--gzip-output)
    status=0
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$sortaplex" -f "$run/forward_index.txt" \
      -r "$run/reverse_index.txt" -c "$run/samples.txt" -p "$run/primers.txt" -1 "$run/R1.fastq" \
      -2 "$run/R2.fastq" -o "$out" -t "$threads" "${extra[@]}" >/dev/null 2>"$work/err" || status=$?
    [ "$status" -eq 0 ] || { echo "gzip_output_bench.sh: Sortaplex failed:" >&2; cat "$work/err" >&2; exit 1; }
    read -r wall user sys peak <"$work/time"
    if [ -z "$best" ] || awk -v a="$wall" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
      bytes=$(find "$out" -name '*.fastq*' -printf '%s\n' | awk '{ s += $1 } END { print s }')
      best="$wall $(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }') $((peak / 1024)) $bytes"
    fi
  done
  read -r wall cpu peak bytes <<<"$best"
  printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%.1f\n" "$mode" "$pairs" "$threads" "$wall" "$cpu" "$peak" \
    "$bytes" "$(awk -v b="$bytes" -v n="$pairs" 'BEGIN { print b * 20000000 / n / 1e9 }')"
done

#!/usr/bin/env bash
# The whole pipeline on the bundled example run, in one command:
#   scripts/example.sh [options] [OUTPUT_DIR]
# Installs what is missing and builds (scripts/setup.sh), then runs Sortaplex on the run,
# gathers each sample's reads, runs Tandora and prints a report that compares the result with
# the run's truth. OUTPUT_DIR defaults to out/example; the report is also kept there.
# Options:
#   --run DIR      a run made by ampsim instead of examples/run
#   --bin DIR      use the programs already built in DIR and skip the setup
#   --threads N    threads for both programs (default: all cores)
#   --depth N      Tandora's depth threshold -d (default 10)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
run=$root/examples/run
bin=
threads=$(nproc)
depth=10
while [ $# -gt 0 ]; do
  case $1 in
    --run) run=$2; shift 2 ;;
    --bin) bin=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --depth) depth=$2; shift 2 ;;
    -h|--help) sed -n '2,13s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "example.sh: unknown option $1" >&2; exit 1 ;;
    *) break ;;
  esac
done
out=${1:-$root/out/example}

fastq() { if [ -e "$run/$1.fastq.gz" ]; then echo "$run/$1.fastq.gz"; else echo "$run/$1.fastq"; fi; }
for f in forward_index.txt reverse_index.txt samples.txt primers.txt truth/loci.tsv truth/genotypes.tsv; do
  [ -r "$run/$f" ] || { echo "example.sh: $run/$f is missing; is $run a run made by ampsim?" >&2; exit 1; }
done

# Sortaplex appends to files it finds, so every step starts from an empty directory.
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/demux" "$out/samples" "$out/genotypes" "$out/details" "$out/logs"
mkdir -p "$out/demux" "$out/genotypes" "$out/logs"

if [ -z "$bin" ]; then
  echo "example: setup and build (log in $out/logs/setup.log)"
  if ! "$root/scripts/setup.sh" "$root/build" >"$out/logs/setup.log" 2>&1; then
    echo "example.sh: setup failed; the end of its log:" >&2
    tail -n 30 "$out/logs/setup.log" >&2
    exit 1
  fi
  bin=$root/build
fi
sortaplex=$bin/demultiplexer/Sortaplex
tandora=$bin/genotyper/Tandora
for program in "$sortaplex" "$tandora"; do
  [ -x "$program" ] || { echo "example.sh: $program is not built" >&2; exit 1; }
done

# Runs a step with its output in a log; on failure shows the log's end and stops.
step() {
  local name=$1
  shift
  echo "example: $name"
  local status=0
  "$@" >"$out/logs/$name.out" 2>"$out/logs/$name.err" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "example.sh: $name failed (exit status $status); the end of its logs:" >&2
    tail -n 20 "$out/logs/$name.out" "$out/logs/$name.err" >&2
    exit 1
  fi
}

# Index matching: indexes are 8 bases at least 3 edits apart; -s 0.85 accepts an index with one
# differing base (7/8 = 0.875) and -g 1 lets that difference be a lost or extra base.
step sortaplex "$sortaplex" -f "$run/forward_index.txt" -r "$run/reverse_index.txt" -c "$run/samples.txt" \
  -p "$run/primers.txt" -1 "$(fastq R1)" -2 "$(fastq R2)" -o "$out/demux" -D -s 0.85 -g 1 -t "$threads"
[ -s "$out/demux/Assigned_Summary.txt" ] || { echo "example.sh: Sortaplex wrote no summary" >&2; exit 1; }

step gather python3 "$root/scripts/gather_samples.py" "$out/demux" "$run/samples.txt" "$run/primers.txt" "$out/samples"

step tandora "$tandora" -f "$out/samples/sample_list.txt" -o "$out/genotypes" -d "$depth" -t "$threads"
for table in seqStat.txt Depth.txt Genotype.txt; do
  [ -s "$out/genotypes/$table" ] || {
    echo "example.sh: Tandora wrote no $table" >&2
    tail -n 20 "$out/logs/tandora.out" "$out/logs/tandora.err" >&2
    exit 1
  }
done

python3 "$root/scripts/report.py" "$run" "$out/demux" "$out/genotypes" "$out/details" >"$out/report.txt"
echo
cat "$out/report.txt"
echo
echo "example: results in $out (report.txt, demux/, samples/, genotypes/, details/, logs/)"

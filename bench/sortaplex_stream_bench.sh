#!/usr/bin/env bash
# Sortaplex's streaming throughput and memory on a realistic run, next to cutadapt's two-pass
# demultiplexing of the same pairs and a bare `seqkit seq` pass writing R1 and R2.
#   bench/sortaplex_stream_bench.sh [--build DIR] [--work DIR] [--pairs N] [--threads "1 2 4 8"]
#                                   [--repeats N] [--memory-sizes "2000000 20000000"]
# The run (ampsim: 24 loci, 96 samples, 2 x 250 bases, gzip) has N pairs (default 200,000).
# Sortaplex (-D -s 0.85) runs at each thread count and at all threads; cutadapt and seqkit run
# at 8 threads (or the largest count given). Each job gives its wall time (to the millisecond),
# pairs per second and peak memory (GNU time). Each Sortaplex job on the N-pair run goes
# --repeats times (default 3) and its fastest run counts, as other work on the machine only
# slows a run. cutadapt's first pass splits the pairs by locus primers (both orientations,
# reads left whole), its second pass splits each locus's pairs by the index and M13 tail at
# the read starts. The runs of --memory-sizes are made and demultiplexed
# at all threads for their peak memory only, one after the other, each deleted afterwards (check
# the free disk space first: 20,000,000 pairs need about 25 GB while they exist).
# cutadapt and seqkit are installed with apt-get when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
work=$root/out/stream_bench
pairs=200000
threads="1 2 4 8"
memory_sizes=""
repeats=3
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --pairs) pairs=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --memory-sizes) memory_sizes=$2; shift 2 ;;
    --repeats) repeats=$2; shift 2 ;;
    -h|--help) sed -n '2,18s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "sortaplex_stream_bench.sh: unknown argument $1" >&2; exit 1 ;;
  esac
done

. "$root/bench/ensure_tool.sh"
ensure /usr/bin/time time || { echo "sortaplex_stream_bench.sh: GNU time is needed" >&2; exit 1; }
have_cutadapt=1; ensure cutadapt cutadapt || have_cutadapt=0
have_seqkit=1; ensure seqkit seqkit || have_seqkit=0

if [ ! -x "$build/demultiplexer/Sortaplex" ] || [ ! -x "$build/simulator/ampsim" ]; then
  "$root/scripts/setup.sh" "$build" >/dev/null
fi
ampsim=$build/simulator/ampsim
sortaplex=$build/demultiplexer/Sortaplex
all=$(nproc)
peer_threads=$(for t in $threads; do echo "$t"; done | sort -n | tail -1)
mkdir -p "$work"
work=$(cd "$work" && pwd)
table=$work/results.tsv
printf "job\tpairs\tthreads\twall_s\tpairs_per_s\tpeak_mb\n" >"$table"

# measure JOB PAIRS THREADS command...: one row of the table; a failing command stops the script.
# With RUNS=N in the environment the command runs N times: the fastest wall time and the largest
# peak memory count. The wall time is taken to the millisecond around GNU time.
measure() {
  local job=$1 n=$2 t=$3
  shift 3
  local log=$work/$job.$n.$t.log best="" peak=0
  for _ in $(seq "${RUNS:-1}"); do
    [ -z "${BEFORE_RUN:-}" ] || $BEFORE_RUN
    local start end kb
    start=$(date +%s%N)
    if ! /usr/bin/time -f "%M" -o "$log.time" "$@" >"$log" 2>&1; then
      echo "sortaplex_stream_bench.sh: $job failed: $*" >&2
      tail -n 20 "$log" >&2
      exit 1
    fi
    end=$(date +%s%N)
    kb=$(tail -n 1 "$log.time")
    local ms=$(((end - start) / 1000000))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    if [ "$kb" -gt "$peak" ]; then peak=$kb; fi
  done
  awk -v job="$job" -v n="$n" -v t="$t" -v ms="$best" -v kb="$peak" 'BEGIN {
    w = ms > 0 ? ms / 1000 : 0.001
    printf "%s\t%d\t%d\t%.3f\t%.0f\t%.1f\n", job, n, t, w, n / w, kb / 1024 }' >>"$table"
  tail -n 1 "$table"
}

simulate() {  # simulate DIR PAIRS
  "$ampsim" -o "$1" -s 17 -n "$2" -l 24 -f 12 -r 8 -L 250 -z -t "$all" --no-sample-fastq >/dev/null
}

sortaplex_job() {  # sortaplex_job SIM OUT THREADS RUNS: each run into an empty OUT
  # shellcheck disable=SC2034  # read by measure
  BEFORE_RUN="fresh_dir $2" RUNS=$4 measure Sortaplex "$(cat "$1/pairs")" "$3" "$sortaplex" \
    -f "$1/forward_index.txt" -r "$1/reverse_index.txt" -c "$1/samples.txt" -p "$1/primers.txt" \
    -1 "$1/R1.fastq.gz" -2 "$1/R2.fastq.gz" -o "$2" -D -s 0.85 -t "$3"
  rm -rf "$2"
}

fresh_dir() {  # fresh_dir DIR: DIR exists and is empty
  rm -rf "$1"
  mkdir -p "$1"
}

sim=$work/sim
echo "bench: simulating $pairs pairs"
rm -rf "$sim"
simulate "$sim" "$pairs"
echo "$pairs" >"$sim/pairs"
for t in $threads $all; do sortaplex_job "$sim" "$work/demux" "$t" "$repeats"; done

if [ $have_cutadapt = 1 ]; then
  # Pass 1: the locus primers, FR and RF pairs under their own names, reads left whole.
  # Pass 2: for each locus file pair, the index and M13 tail anchored at each read start.
  python3 - "$sim" "$work" <<'PY'
import sys
sim, work = sys.argv[1:]
def tokens(path):
    return open(path).read().split()
t = tokens(f"{sim}/primers.txt")
loci = [t[i:i + 3] for i in range(0, len(t) - len(t) % 3, 3)]
with open(f"{work}/primers_r1.fasta", "w") as r1, open(f"{work}/primers_r2.fasta", "w") as r2:
    for locus, fp, rp in loci:
        r1.write(f">{locus}_FR\n{fp}\n>{locus}_RF\n{rp}\n")
        r2.write(f">{locus}_FR\n{rp}\n>{locus}_RF\n{fp}\n")
def entries(path):
    t = tokens(path)
    return [t[i:i + 2] for i in range(0, len(t) - len(t) % 2, 2) if t[i] not in ("ID", "id")]
with open(f"{work}/indexes.fasta", "w") as out:
    for name, seq in entries(f"{sim}/forward_index.txt"):
        out.write(f">{name}\n^{seq}TGTAAAACGACGGCCAGT\n")
    for name, seq in entries(f"{sim}/reverse_index.txt"):
        out.write(f">{name}\n^{seq}CAGGAAACAGCTATGACC\n")
PY
  cat >"$work/cutadapt_two_pass.sh" <<'SH'
#!/usr/bin/env bash
set -euo pipefail
work=$1 sim=$2 t=$3
rm -rf "$work/ca1" "$work/ca2"
mkdir -p "$work/ca1" "$work/ca2"
cutadapt -j "$t" -e 0.15 --action=none --pair-adapters -g "file:$work/primers_r1.fasta" \
  -G "file:$work/primers_r2.fasta" -o "$work/ca1/{name}.R1.fastq" -p "$work/ca1/{name}.R2.fastq" \
  "$sim/R1.fastq.gz" "$sim/R2.fastq.gz" >/dev/null
for r1 in "$work"/ca1/*.R1.fastq; do
  name=$(basename "$r1" .R1.fastq)
  [ "$name" = unknown ] && continue
  [ -s "$r1" ] || continue
  mkdir -p "$work/ca2/$name"
  cutadapt -j "$t" -e 0.15 -g "file:$work/indexes.fasta" -G "file:$work/indexes.fasta" \
    -o "$work/ca2/$name/{name1}-{name2}.R1.fastq" -p "$work/ca2/$name/{name1}-{name2}.R2.fastq" \
    "$r1" "$work/ca1/$name.R2.fastq" >/dev/null
done
rm -rf "$work/ca1" "$work/ca2"
SH
  measure cutadapt_two_pass "$pairs" "$peer_threads" bash "$work/cutadapt_two_pass.sh" "$work" "$sim" "$peer_threads"
fi
if [ $have_seqkit = 1 ]; then
  measure seqkit_seq "$pairs" "$peer_threads" bash -c \
    "seqkit seq -j $peer_threads '$sim/R1.fastq.gz' -o '$work/s1.fastq' & seqkit seq -j $peer_threads '$sim/R2.fastq.gz' -o '$work/s2.fastq'; wait"
  rm -f "$work/s1.fastq" "$work/s2.fastq"
fi

for n in $memory_sizes; do
  echo "bench: simulating $n pairs for the peak memory"
  big=$work/sim_$n
  rm -rf "$big"
  simulate "$big" "$n"
  echo "$n" >"$big/pairs"
  sortaplex_job "$big" "$work/demux_$n" "$all" 1
  rm -rf "$big"
done

python3 - "$table" "$peer_threads" <<'PY'
import sys
rows = [l.rstrip("\n").split("\t") for l in open(sys.argv[1])][1:]
peer = sys.argv[2]
rate = {(r[0], r[1], r[2]): float(r[4]) for r in rows}
print()
print("\n".join("\t".join(r) for r in [["job", "pairs", "threads", "wall_s", "pairs_per_s", "peak_mb"]] + rows))
n = rows[0][1]
s1 = rate.get(("Sortaplex", n, "1"))
s8 = rate.get(("Sortaplex", n, peer))
if s1 and s8:
    print(f"Sortaplex {peer} threads over 1 thread: {s8 / s1:.2f}x")
for peer_job in ("cutadapt_two_pass", "seqkit_seq"):
    p = rate.get((peer_job, n, peer))
    if p and s8:
        print(f"Sortaplex over {peer_job} at {peer} threads: {s8 / p:.2f}x")
print(f"peak memory: {max(float(r[5]) for r in rows if r[0] == 'Sortaplex'):.1f} MB (largest of the Sortaplex jobs)")
PY

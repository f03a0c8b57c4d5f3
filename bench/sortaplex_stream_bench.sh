#!/usr/bin/env bash
# Sortaplex's streaming throughput and memory on a realistic run, next to cutadapt's two-pass
# demultiplexing of the same pairs and a bare `seqkit seq` pass writing R1 and R2.
#   bench/sortaplex_stream_bench.sh [--build DIR] [--work DIR] [--pairs N] [--threads "1 2 4 8"]
#                                   [--repeats N] [--memory-sizes "2000000 20000000"]
# The run (ampsim: 24 loci, 96 samples, 2 x 250 bases, gzip) has N pairs (default 200,000).
# Sortaplex (-D -s 0.85) runs at each thread count and at all threads; cutadapt and seqkit run
# at 8 threads (or the largest count given). Each job gives its wall time (to the millisecond),
# pairs per second, peak memory (GNU time) and the share of the machine's processor time that
# the host of a virtual machine took meanwhile (steal: high values mean a busy host, slower and
# more uneven runs); Sortaplex's rows add the workers' processor time for the assignment. The
# Sortaplex jobs on the N-pair run go in --repeats rounds (default 3), each round every thread
# count once, and the fastest run of each counts, as other work on the machine only slows a
# run. Once a round, build/bench/core_scaling_bench runs the alignment kernel alone on one
# thread and on the peers' thread count at once: how much slower each core then runs bounds
# what any job can gain from that many threads on the machine. cutadapt's first pass splits the pairs by locus primers (both
# orientations, reads left whole), its second pass splits each locus's pairs by the index and
# M13 tail at the read starts. The runs of --memory-sizes are made and demultiplexed at all
# threads for their peak memory only, one after the other, each deleted afterwards (check the
# free disk space first: 20,000,000 pairs need about 25 GB while they exist).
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
    -h|--help) sed -n '2,21s/^# \{0,1\}//p' "$0"; exit 0 ;;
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
printf "job\tpairs\tthreads\twall_s\tpairs_per_s\tpeak_mb\thost_steal_pct\tassign_cpu_s\n" >"$table"

# The processor time of the whole machine so far, and the part of it the host took from this
# virtual machine ("steal"; 0 where the system does not count it), from /proc/stat.
machine_ticks() {
  awk '$1 == "cpu" { total = 0; for (i = 2; i <= NF; ++i) total += $i; print total, ($9 == "" ? 0 : $9); exit }' /proc/stat
}

# run_once LOG command...: runs the command once (a failure stops the script) and sets `ms` (wall
# time to the millisecond, around GNU time), `kb` (peak memory) and `steal` (the percentage of
# the machine's processor time the host took meanwhile).
run_once() {
  local log=$1
  shift
  [ -z "${BEFORE_RUN:-}" ] || $BEFORE_RUN
  local start end t0 s0 t1 s1
  read -r t0 s0 < <(machine_ticks)
  start=$(date +%s%N)
  if ! /usr/bin/time -f "%M" -o "$log.time" "$@" >"$log" 2>&1; then
    echo "sortaplex_stream_bench.sh: failed: $*" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
  end=$(date +%s%N)
  read -r t1 s1 < <(machine_ticks)
  ms=$(((end - start) / 1000000))
  kb=$(tail -n 1 "$log.time")
  steal=$(awk -v t="$((t1 - t0))" -v s="$((s1 - s0))" 'BEGIN { printf "%.1f", (t > 0 ? 100 * s / t : 0) }')
}

# row JOB PAIRS THREADS MS KB STEAL [CPU]: one row of the table.
row() {
  awk -v job="$1" -v n="$2" -v t="$3" -v ms="$4" -v kb="$5" -v steal="$6" -v cpu="${7:-}" 'BEGIN {
    w = ms > 0 ? ms / 1000 : 0.001
    printf "%s\t%d\t%d\t%.3f\t%.0f\t%.1f\t%s\t%s\n", job, n, t, w, n / w, kb / 1024, steal, cpu }' >>"$table"
  tail -n 1 "$table"
}

# measure JOB PAIRS THREADS command...: one row of the table from one run.
measure() {
  local job=$1 n=$2 t=$3 ms kb steal
  shift 3
  run_once "$work/$job.$n.$t.log" "$@"
  row "$job" "$n" "$t" "$ms" "$kb" "$steal"
}

simulate() {  # simulate DIR PAIRS
  "$ampsim" -o "$1" -s 17 -n "$2" -l 24 -f 12 -r 8 -L 250 -z -t "$all" --no-sample-fastq >/dev/null
}

sortaplex_args() {  # sortaplex_args SIM OUT THREADS: the command line of a run
  args=("$sortaplex" -f "$1/forward_index.txt" -r "$1/reverse_index.txt" -c "$1/samples.txt"
    -p "$1/primers.txt" -1 "$1/R1.fastq.gz" -2 "$1/R2.fastq.gz" -o "$2" -D -s 0.85 -t "$3")
}

# sortaplex_rounds SIM OUT ROUNDS THREADS...: each round runs every thread count once, into an
# empty OUT; per thread count the fastest run counts (its wall time, host steal and the
# assignment's processor time as Sortaplex prints it), with the largest peak memory of its runs. The rounds take turns so that each thread count meets the
# machine's quiet and busy moments alike.
sortaplex_rounds() {
  local sim=$1 out=$2 rounds=$3 n ms kb steal t
  shift 3
  n=$(cat "$sim/pairs")
  declare -A best_ms best_steal best_cpu peak_kb
  for _ in $(seq "$rounds"); do
    [ -z "${EACH_ROUND:-}" ] || $EACH_ROUND
    for t in "$@"; do
      sortaplex_args "$sim" "$out" "$t"
      BEFORE_RUN="fresh_dir $out" run_once "$work/Sortaplex.$n.$t.log" "${args[@]}"
      if [ -z "${best_ms[$t]:-}" ] || [ "$ms" -lt "${best_ms[$t]}" ]; then
        best_ms[$t]=$ms
        best_steal[$t]=$steal
        best_cpu[$t]=$(awk '/^runtime of ASSIGNLOCI/ { printf "%.3f", $(NF - 1) }' "$work/Sortaplex.$n.$t.log")
      fi
      if [ "$kb" -gt "${peak_kb[$t]:-0}" ]; then peak_kb[$t]=$kb; fi
    done
  done
  for t in "$@"; do
    row Sortaplex "$n" "$t" "${best_ms[$t]}" "${peak_kb[$t]}" "${best_steal[$t]}" "${best_cpu[$t]}"
  done
  rm -rf "$out"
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
# The alignment kernel alone, once a round: on one thread, then on the peers' thread count at
# once; the fastest of each over the rounds, as for the Sortaplex jobs.
core_bench=$build/bench/core_scaling_bench
core_one="" core_many=""
core_round() {
  local one many
  read -r _ _ one many _ < <("$core_bench" "$peer_threads")
  core_one=$(awk -v a="$core_one" -v b="$one" 'BEGIN { print (a == "" || b < a) ? b : a }')
  core_many=$(awk -v a="$core_many" -v b="$many" 'BEGIN { print (a == "" || b < a) ? b : a }')
}
each_round=""
[ -x "$core_bench" ] && each_round=core_round
# shellcheck disable=SC2086  # the thread counts are words
EACH_ROUND=$each_round sortaplex_rounds "$sim" "$work/demux" "$repeats" $threads $all

if [ $have_cutadapt = 1 ]; then
  # Pass 1: the locus primers, FR and RF pairs under their own names, reads left whole.
  # Pass 2: for each locus file pair, the index and M13 tail anchored at each read start.
  PYTHONPATH="$root/workflow/scripts" python3 - "$sim" "$work" <<'PY'
import sys
from tables import index_entries, triples
sim, work = sys.argv[1:]
with open(f"{work}/primers_r1.fasta", "w") as r1, open(f"{work}/primers_r2.fasta", "w") as r2:
    for locus, fp, rp in triples(f"{sim}/primers.txt"):
        r1.write(f">{locus}_FR\n{fp}\n>{locus}_RF\n{rp}\n")
        r2.write(f">{locus}_FR\n{rp}\n>{locus}_RF\n{fp}\n")
with open(f"{work}/indexes.fasta", "w") as out:
    for name, seq, _ in index_entries(f"{sim}/forward_index.txt"):
        out.write(f">{name}\n^{seq}TGTAAAACGACGGCCAGT\n")
    for name, seq, _ in index_entries(f"{sim}/reverse_index.txt"):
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
  sortaplex_rounds "$big" "$work/demux_$n" 1 "$all"
  rm -rf "$big"
done

python3 - "$table" "$peer_threads" "$core_one" "$core_many" <<'PY'
import sys
rows = [l.rstrip("\n").split("\t") for l in open(sys.argv[1])][1:]
peer = sys.argv[2]
core_one, core_many = (float(v) if v else 0.0 for v in sys.argv[3:5])
rate = {(r[0], r[1], r[2]): float(r[4]) for r in rows}
print()
print("\n".join("\t".join(r) for r in [["job", "pairs", "threads", "wall_s", "pairs_per_s", "peak_mb", "host_steal_pct", "assign_cpu_s"]] + rows))
n = rows[0][1]
s1 = rate.get(("Sortaplex", n, "1"))
s8 = rate.get(("Sortaplex", n, peer))
if s1 and s8:
    print(f"Sortaplex {peer} threads over 1 thread: {s8 / s1:.2f}x")
if core_one and core_many:
    print(f"machine: the alignment kernel alone on {peer} threads at once runs {core_many / core_one:.2f}x "
          f"slower per thread than on one, so work that shares nothing gains at most "
          f"{int(peer) * core_one / core_many:.2f}x here")
cpu = {(r[1], r[2]): float(r[7]) for r in rows if r[0] == "Sortaplex" and len(r) > 7 and r[7]}
c1, c8 = cpu.get((n, "1")), cpu.get((n, peer))
if c1 and c8:
    print(f"Sortaplex assignment processor time at {peer} threads over 1 thread: {c8 / c1:.2f}x "
          f"(above 1: each worker runs slower when {peer} run at once)")
for peer_job in ("cutadapt_two_pass", "seqkit_seq"):
    p = rate.get((peer_job, n, peer))
    if p and s8:
        print(f"Sortaplex over {peer_job} at {peer} threads: {s8 / p:.2f}x")
print(f"peak memory: {max(float(r[5]) for r in rows if r[0] == 'Sortaplex'):.1f} MB (largest of the Sortaplex jobs)")
PY

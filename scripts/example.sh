#!/usr/bin/env bash
# The whole pipeline on the bundled example run, in one command:
#   scripts/example.sh [options] [OUTPUT_DIR]
# Installs what is missing and builds (scripts/setup.sh), writes a project configuration for the
# run and runs the genotyping workflow on it (scripts/genotype.sh: Sortaplex, reads pooled per
# sample, Tandora, stacks named by locus), then prints a report that compares the result with
# the run's truth. OUTPUT_DIR defaults to out/example; the report is also kept there.
# Options:
#   --run DIR      a run made by ampsim instead of examples/run
#   --bin DIR      use the programs already built in DIR and skip the setup
#   --threads N    threads for both programs (default: all cores)
#   --depth N      Tandora's depth threshold -d (default 10; 5 in the accurate mode, where the
#                  genotype quality decides)
#   --accurate     also run the accurate mode (Sortaplex --index-errors 1, Tandora --model) on
#                  the same run into OUTPUT_DIR/accurate, and show both modes' figures side by
#                  side (kept in OUTPUT_DIR/comparison.txt)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
run=$root/examples/run
bin=
threads=$(nproc)
depth=
accurate=false
while [ $# -gt 0 ]; do
  case $1 in
    --run) run=$2; shift 2 ;;
    --bin) bin=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --depth) depth=$2; shift 2 ;;
    --accurate) accurate=true; shift ;;
    -h|--help) sed -n '2,18s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "example.sh: unknown option $1" >&2; exit 1 ;;
    *) break ;;
  esac
done
out=${1:-$root/out/example}

for f in forward_index.txt reverse_index.txt samples.txt primers.txt truth/loci.tsv truth/genotypes.tsv; do
  [ -r "$run/$f" ] || { echo "example.sh: $run/$f is missing; is $run a run made by ampsim?" >&2; exit 1; }
done
run=$(cd "$run" && pwd)
fastq() { if [ -e "$run/$1.fastq.gz" ]; then echo "$run/$1.fastq.gz"; else echo "$run/$1.fastq"; fi; }
mkdir -p "$out/logs"
out=$(cd "$out" && pwd)

# The project configuration, with Tandora's depth threshold $1 and the calls $2 (ratio or model).
# Index matching: indexes are 8 bases at least 3 edits apart; similarity 0.85 accepts an index
# with one differing base (7/8 = 0.875) and gap 1 lets that difference be a lost or extra base.
project() {
  cat <<YAML
# Written by scripts/example.sh for the run $run.
runs:
  run:
    r1: $(fastq R1)
    r2: $(fastq R2)
    forward_index: $run/forward_index.txt
    reverse_index: $run/reverse_index.txt
    samples: $run/samples.txt
    primers: $run/primers.txt
    sortaplex: {similarity: 0.85, gap: 1, threads: $threads}
tandora: {mode: joint, depth: $1, threads: $threads}
calls: $2
truth: $run
YAML
}
project "${depth:-10}" ratio >"$out/project.yaml"

# Names the step that failed, with its program's exit status, and shows the end of its log
# (the workflow's log, then the workflow's output folder).
failed_step() {
  local rule step log status dir=$2
  rule=$(sed -n 's/^Error in rule \([A-Za-z_]*\):$/\1/p' "$1" | head -n 1)
  log=$(sed -n 's/^    log: \([^ ]*\) (check log file.*/\1/p' "$1" | head -n 1)
  if [ -z "$rule" ] || [ ! -f "$dir/$log" ]; then
    echo "example.sh: the workflow failed; the end of its log:" >&2
    tail -n 40 "$1" >&2
    return
  fi
  case $rule in
    tandora_joint) step=tandora ;;
    text_report|html_report) step=report ;;
    *) step=$rule ;;
  esac
  status=$(sed -n 's/.* failed with exit status \([0-9]*\)$/\1/p' "$dir/$log" | tail -n 1)
  echo "example.sh: $step failed (exit status ${status:-1}); the end of its logs:" >&2
  tail -n 20 "$dir/$log" >&2
}

bin_option=()
[ -n "$bin" ] && bin_option=(--bin "$bin")
echo "example: setup, build and the genotyping workflow (log in $out/logs/workflow.log)"
if ! "$root/scripts/genotype.sh" --config "$out/project.yaml" --out "$out" --cores "$threads" "${bin_option[@]}" \
    >"$out/logs/workflow.log" 2>&1; then
  failed_step "$out/logs/workflow.log" "$out"
  exit 1
fi

echo
cat "$out/report.txt"
echo
echo "example: results in $out (report.html, report.txt, genotypes.tsv, stacks.tsv, exports/, multiqc/, runs/, samples/, tandora/, details/, logs/)"
[ "$accurate" = true ] || exit 0

# The accurate mode on the same run; the programs are built by now.
accurate_out=$out/accurate
mkdir -p "$accurate_out/logs"
project "${depth:-5}" model >"$accurate_out/project.yaml"
echo
echo "example: the accurate mode (log in $accurate_out/logs/workflow.log)"
if ! "$root/scripts/genotype.sh" --config "$accurate_out/project.yaml" --out "$accurate_out" --cores "$threads" --accurate \
    --bin "${bin:-$root/build}" >"$accurate_out/logs/workflow.log" 2>&1; then
  failed_step "$accurate_out/logs/workflow.log" "$accurate_out"
  exit 1
fi
python3 "$root/scripts/compare_modes.py" "$out/details/summary.tsv" "$accurate_out/details/summary.tsv" \
  >"$out/comparison.txt"
echo
cat "$out/comparison.txt"
echo
echo "example: the accurate mode's results in $accurate_out (its report.txt, Calls.tsv and Loci.tsv in tandora/);"
echo "         the comparison in $out/comparison.txt"

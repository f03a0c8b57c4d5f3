#!/usr/bin/env bash
# The whole pipeline on the bundled example run, in one command:
#   scripts/example.sh [options] [OUTPUT_DIR]
# Installs what is missing and builds (scripts/setup.sh), writes a project configuration for the
# run and runs the genotyping workflow on it with its defaults (scripts/genotype.sh: Sortaplex,
# Tandora's model over the demultiplexed files, stacks named by locus), then prints a report that
# compares the result with the run's truth. OUTPUT_DIR defaults to out/example; the report is
# also kept there.
# Options:
#   --run DIR      a run made by ampsim instead of examples/run
#   --bin DIR      use the programs already built in DIR and skip the setup
#   --threads N    threads for both programs (default: all cores)
#   --depth N      Tandora's depth threshold -d (default: the workflow's, 5 with the model,
#                  where the genotype quality decides; 10 with the ratio rules)
#   --ratio-rules  call with Tandora's ratio rules instead of the model
#   --compare      also run the ratio rules on the same run into OUTPUT_DIR/ratio, and show
#                  both rule sets' figures side by side (kept in OUTPUT_DIR/comparison.txt);
#                  --accurate is its older name
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
run=$root/examples/run
bin=
threads=$(nproc)
depth=
calls=model
compare=false
while [ $# -gt 0 ]; do
  case $1 in
    --run) run=$2; shift 2 ;;
    --bin) bin=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --depth) depth=$2; shift 2 ;;
    --ratio-rules) calls=ratio; shift ;;
    --compare|--accurate) compare=true; shift ;;
    -h|--help) sed -n '2,20s/^# \{0,1\}//p' "$0"; exit 0 ;;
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
default_depth() { if [ "$1" = model ]; then echo 5; else echo 10; fi; }
project "${depth:-$(default_depth "$calls")}" "$calls" >"$out/project.yaml"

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
echo "example: results in $out (report.html, report.txt, genotypes.tsv, stacks.tsv, exports/, multiqc/, runs/, tandora/, details/, logs/)"
[ "$compare" = true ] || exit 0

# The other rule set on the same run; the programs are built by now.
other=ratio
[ "$calls" = ratio ] && other=model
other_out=$out/$other
mkdir -p "$other_out/logs"
project "${depth:-$(default_depth "$other")}" "$other" >"$other_out/project.yaml"
echo
echo "example: the $other calls (log in $other_out/logs/workflow.log)"
if ! "$root/scripts/genotype.sh" --config "$other_out/project.yaml" --out "$other_out" --cores "$threads" \
    --bin "${bin:-$root/build}" >"$other_out/logs/workflow.log" 2>&1; then
  failed_step "$other_out/logs/workflow.log" "$other_out"
  exit 1
fi
# The comparison shows the ratio rules first.
ratio_out=$out model_out=$other_out
[ "$calls" = model ] && ratio_out=$other_out model_out=$out
python3 "$root/scripts/compare_modes.py" "$ratio_out/details/summary.tsv" "$model_out/details/summary.tsv" \
  >"$out/comparison.txt"
echo
cat "$out/comparison.txt"
echo
echo "example: the $other calls' results in $other_out; the comparison in $out/comparison.txt"

#!/usr/bin/env bash
# One command from raw runs or per-sample files to named genotypes:
#   scripts/genotype.sh --config PROJECT.yaml --cores N [--out DIR] [--ratio-rules] [SNAKEMAKE OPTIONS...]
# Installs what is missing and builds (scripts/setup.sh), checks the project configuration, then
# runs the Snakemake workflow in workflow/: Sortaplex per run, Tandora, stacks named by locus,
# report. It prints a line per finished step, and at the end the programs' warnings found in the
# logs and a summary; Snakemake's own output goes to DIR/logs/workflow.log. A rerun resumes where
# an earlier one stopped and redoes what a changed input, option or program touches.
# Results in DIR (default out/<project name>): genotypes.tsv, stacks.tsv, allele_counts.tsv, logs/.
# Options:
#   --config FILE  the project configuration (see examples/project.yaml)
#   --cores N      cores to use on this machine (default: all)
#   --out DIR      the output folder
#   --ratio-rules  Tandora's count-ratio rules with the programs' own defaults, as `calls: ratio`
#                  in the project (the default is the model: Sortaplex --index-errors 1
#                  --primer-errors 2, Tandora --model -d 5 --primers: alleles between the primers)
#   --accurate     the model's calls even where the project says `calls: ratio`
#   --bin DIR      use the programs already built in DIR and skip the setup
#   --stop-grace S after a stop request (Ctrl-C, kill), the seconds the running steps get to end
#                  before they are killed (default 60; a second stop request kills them at once)
#   --verbose      Snakemake's own output in place of the step lines (always with --dry-run and
#                  Snakemake's other options that only show something)
# Anything after these (or after --) goes to snakemake, e.g. --profile examples/profiles/slurm
# or --dry-run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
project=
cores=$(nproc)
out=
accurate=false
ratio_rules=false
bin=
grace=60
verbose=false
extra=()
while [ $# -gt 0 ]; do
  case $1 in
    --config|--cores|--out|--bin|--stop-grace)
      [ $# -ge 2 ] || { echo "genotype.sh: $1 needs a value" >&2; exit 1; } ;;&
    --config) project=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --accurate) accurate=true; shift ;;
    --ratio-rules) ratio_rules=true; shift ;;
    --bin) bin=$2; shift 2 ;;
    --stop-grace) grace=$2; shift 2 ;;
    --verbose) verbose=true; shift ;;
    -h|--help) sed -n '2,26s/^# \{0,1\}//p' "$0"; exit 0 ;;
    --) shift; extra+=("$@"); break ;;
    *) extra+=("$1"); shift ;;
  esac
done
[[ $cores =~ ^[1-9][0-9]*$ ]] || { echo "genotype.sh: --cores must be a positive number, not '$cores'" >&2; exit 1; }
[[ $grace =~ ^[0-9]+$ ]] || { echo "genotype.sh: --stop-grace must be a number of seconds, not '$grace'" >&2; exit 1; }
[ -n "$project" ] || { echo "genotype.sh: give the project configuration with --config FILE" >&2; exit 1; }
[ -r "$project" ] || { echo "genotype.sh: cannot read the configuration $project" >&2; exit 1; }
project=$(cd "$(dirname "$project")" && pwd)/$(basename "$project")
if [ -z "$out" ]; then
  name=$(basename "$project")
  out=out/${name%.*}
fi
mkdir -p "$out/logs"
out=$(cd "$out" && pwd)

if [ -z "$bin" ]; then
  echo "genotype: setup and build (log in $out/logs/setup.log)"
  if ! "$root/scripts/setup.sh" "$root/build" >"$out/logs/setup.log" 2>&1; then
    echo "genotype.sh: setup failed; the end of its log:" >&2
    tail -n 30 "$out/logs/setup.log" >&2
    exit 1
  fi
  bin=$root/build
fi
bin=$(cd "$bin" && pwd)
for program in "$bin/demultiplexer/Sortaplex" "$bin/genotyper/Tandora"; do
  [ -x "$program" ] || { echo "genotype.sh: $program is not built" >&2; exit 1; }
done

command -v snakemake >/dev/null || { echo "genotype.sh: snakemake is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
# The configuration is checked with the Python that runs snakemake, which has its YAML reader.
python=$(sed -n '1s/^#! *//p' "$(command -v snakemake)")
rules_flags=()
[ "$accurate" = true ] && rules_flags+=(--accurate)
[ "$ratio_rules" = true ] && rules_flags+=(--ratio-rules)
"$python" "$root/workflow/scripts/project.py" "$project" "${rules_flags[@]}" | sed 's/^/genotype: /' ||
  exit 1

workflow=(snakemake --snakefile "$root/workflow/Snakefile" --directory "$out" --cores "$cores"
          --config project="$project" bin="$bin" accurate="$accurate"
          ratio_rules="$ratio_rules")
# One genotype.sh at a time per output folder: the lock is the kernel's, so it goes with the last
# process of a run however that ends. Holding it, a lock that snakemake left behind (a run killed
# before it could clean up) is stale and is removed.
exec 9>"$out/logs/.genotype.lock"
if ! flock -w 60 9; then
  echo "genotype.sh: another run is still working on $out; its processes:" >&2
  for fd in /proc/[0-9]*/fd/*; do
    [ "$(readlink "$fd" 2>/dev/null)" = "$out/logs/.genotype.lock" ] || continue
    pid=${fd#/proc/}
    pid=${pid%%/*}
    [ "$pid" = $$ ] || echo "  $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" >&2
  done | sort -u >&2
  exit 1
fi
if [ -n "$(ls -A "$out/.snakemake/locks" 2>/dev/null)" ]; then
  echo "genotype: removing the lock of an earlier run that was stopped"
  "${workflow[@]}" --unlock >"$out/logs/unlock.log" 2>&1
fi
# Snakemake runs in a process group of its own, and a stop request (Ctrl-C, kill, a scheduler's
# time limit) reaches it as Ctrl-C, its one clean way out: it stops its jobs and releases its
# lock. Snakemake 7 can hang for good when a termination signal meets its scheduler's lock.
snakemake_pid=
stops=0
stop() {
  stops=$((stops + 1))
  [ -z "$snakemake_pid" ] || kill -INT -- -"$snakemake_pid" 2>/dev/null || true
}
trap stop INT TERM HUP
# Quiet by default: Snakemake's output goes to the log, and its log handler prints a line per
# finished step and the failed steps' logs on descriptor 3, this script's standard output.
# Snakemake's options that only show something (a dry run, the commands, the job graph) show it.
for option in "${extra[@]}"; do
  case $option in
    -n|--dry-run|--dryrun|-p|--printshellcmds|-S|--summary|-D|--detailed-summary|-l|--list|--lt|\
    --list-target-rules|--dag|--rulegraph|--filegraph|--version|--help) verbose=true ;;
  esac
done
output=()
if [ "$verbose" = false ]; then
  output=(--log-handler-script "$root/workflow/scripts/progress_log.py")
  : >"$out/logs/workflow.log"
fi
# A shell starts background commands with Ctrl-C ignored; snakemake must not inherit that.
set -m
if [ "$verbose" = true ]; then
  env --default-signal=INT "${workflow[@]}" --rerun-incomplete --show-failed-logs "${extra[@]}" &
else
  GENOTYPE_PROGRESS_FD=3 env --default-signal=INT "${workflow[@]}" --rerun-incomplete --show-failed-logs \
    "${output[@]}" "${extra[@]}" 3>&1 >>"$out/logs/workflow.log" 2>&1 &
fi
snakemake_pid=$!
set +m
[ "$stops" -eq 0 ] || stop
[ "$stops" -gt 0 ] || wait "$snakemake_pid" || true
# After a stop, snakemake waits for its running steps to end, and a step that ignores Ctrl-C or
# hangs would keep it, and this folder's lock, for good. So the steps get the grace period (or
# until a second stop request), then what is left of snakemake's process group is killed; the
# next run removes the lock it leaves and redoes the steps that did not finish.
if [ "$stops" -gt 0 ]; then
  for ((tenths = 0; tenths < grace * 10 && stops < 2; tenths++)); do
    kill -0 -- -"$snakemake_pid" 2>/dev/null || break
    { sleep 0.1; } 2>/dev/null || true  # a stop request sent to this process group ends it too
  done
  if kill -0 -- -"$snakemake_pid" 2>/dev/null; then
    echo "genotype.sh: steps still running after the stop request are killed; a rerun resumes the workflow" >&2
    kill -KILL -- -"$snakemake_pid" 2>/dev/null || true
  fi
fi
status=0
wait "$snakemake_pid" 2>/dev/null || status=$?  # a killed snakemake is reported above
trap - INT TERM HUP
# The programs' warnings, which their logs hold, each line once with its count and its log.
shopt -s nullglob
"$python" "$root/workflow/scripts/program_warnings.py" --print "$out"/logs/sortaplex/*.log "$out/logs/tandora.log" \
  "$out"/logs/tandora/*.log || true
shopt -u nullglob
if [ "$status" -ne 0 ]; then
  [ "$verbose" = true ] || echo "genotype.sh: the workflow stopped; Snakemake's log: $out/logs/workflow.log" >&2
  exit "$status"
fi
"$python" "$root/workflow/scripts/run_summary.py" "$out"

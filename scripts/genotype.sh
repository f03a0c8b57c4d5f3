#!/usr/bin/env bash
# One command from raw paired-end runs to named genotypes:
#   scripts/genotype.sh --config PROJECT.yaml --cores N [--out DIR] [--accurate] [SNAKEMAKE OPTIONS...]
# Installs what is missing and builds (scripts/setup.sh), checks the project configuration, then
# runs the Snakemake workflow in workflow/: Sortaplex per run, reads pooled per sample, Tandora,
# stacks named by locus, report. A rerun resumes where an earlier one stopped and redoes what a
# changed input or option touches. Results in DIR (default out/<project name>): genotypes.tsv,
# stacks.tsv, allele_counts.tsv, demux_summary.tsv, logs/.
# Options:
#   --config FILE  the project configuration (see examples/project.yaml)
#   --cores N      cores to use on this machine (default: all)
#   --out DIR      the output folder
#   --accurate     Sortaplex with --index-errors 1 and Tandora with --model
#   --bin DIR      use the programs already built in DIR and skip the setup
# Anything after these (or after --) goes to snakemake, e.g. --profile examples/profiles/slurm
# or --dry-run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
project=
cores=$(nproc)
out=
accurate=false
bin=
extra=()
while [ $# -gt 0 ]; do
  case $1 in
    --config|--cores|--out|--bin)
      [ $# -ge 2 ] || { echo "genotype.sh: $1 needs a value" >&2; exit 1; } ;;&
    --config) project=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --accurate) accurate=true; shift ;;
    --bin) bin=$2; shift 2 ;;
    -h|--help) sed -n '2,18s/^# \{0,1\}//p' "$0"; exit 0 ;;
    --) shift; extra+=("$@"); break ;;
    *) extra+=("$1"); shift ;;
  esac
done
[[ $cores =~ ^[1-9][0-9]*$ ]] || { echo "genotype.sh: --cores must be a positive number, not '$cores'" >&2; exit 1; }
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
accurate_flag=()
[ "$accurate" = true ] && accurate_flag=(--accurate)
"$python" "$root/workflow/scripts/project.py" "$project" "${accurate_flag[@]}" | sed 's/^/genotype: /' ||
  exit 1

workflow=(snakemake --snakefile "$root/workflow/Snakefile" --directory "$out" --cores "$cores"
          --config project="$project" bin="$bin" accurate="$accurate")
# One genotype.sh at a time per output folder: the lock is the kernel's, so it goes with the last
# process of a run however that ends. Holding it, a lock that snakemake left behind (a run killed
# before it could clean up) is stale and is removed.
exec 9>"$out/logs/.genotype.lock"
if ! flock -w 60 9; then
  echo "genotype.sh: another genotype.sh is still running on $out" >&2
  exit 1
fi
if [ -n "$(ls -A "$out/.snakemake/locks" 2>/dev/null)" ]; then
  echo "genotype: removing the lock of an earlier run that was stopped"
  "${workflow[@]}" --unlock >"$out/logs/unlock.log" 2>&1
fi
"${workflow[@]}" --rerun-incomplete --show-failed-logs "${extra[@]}"
if [ -s "$out/genotypes.tsv" ]; then echo "genotype: named genotypes in $out/genotypes.tsv"; fi

#!/usr/bin/env bash
# Runs Sortaplex for one run into a fresh folder and moves it into place only when it is complete.
#   demultiplex.sh SORTAPLEX RUN_DIR MAX_DAMAGED SORTAPLEX_OPTIONS...
#   demultiplex.sh SORTAPLEX RUN_DIR MAX_DAMAGED SORTAPLEX_OPTIONS... --samples CALLS
# The first form is a raw run (the options name its reads and tables); the second runs Sortaplex
# with --sample NAME once per line "NAME R1 R2" of the tab-separated file CALLS, a run of
# per-sample files (R2 empty for single-end reads).
# Sortaplex appends to the files it finds, so every attempt starts in an empty RUN_DIR/attempt,
# each call writes a part folder of its own, and the parts are joined into one tree. A call may end
# with status 1 for damaged or unmated records alone: demux_stats.py decides from the calls' --stats
# files whether the run goes on (at most MAX_DAMAGED of its records) or stops. RUN_DIR/demux
# appears only after every call succeeded and wrote its summary. Sortaplex's standard output goes
# to the log without the summary rows of the pairs (one per pair, in Assigned_Summary.txt too),
# so that the log holds the commands, the messages and the verdict at its end.
set -euo pipefail
sortaplex=$1
run_dir=$2
max_damaged=$3
shift 3
options=()
while [ $# -gt 0 ] && [ "$1" != --samples ]; do
  options+=("$1")
  shift
done
calls_table=
if [ $# -gt 0 ]; then
  [ $# -eq 2 ] || { echo "demultiplex: --samples takes one file, the table of the calls" >&2; exit 1; }
  calls_table=$2
fi
here=$(dirname "$0")
attempt=$run_dir/attempt
rm -rf "$attempt" "$run_dir/demux"
mkdir -p "$attempt/parts" "$attempt/stats"
calls=()
run_part() {  # PART SORTAPLEX_ARGUMENTS...: one Sortaplex call into its part folder
  local part=$attempt/parts/$1 stats=$attempt/stats/$1.json status=0
  shift
  mkdir "$part"
  echo "demultiplex: $sortaplex ${options[*]} $* -o $part --stats $stats"
  "$sortaplex" "${options[@]}" "$@" -o "$part" --stats "$stats" >"$attempt/stdout" || status=$?
  awk -F '\t' '!(NF == 5 && /^@/)' "$attempt/stdout"
  if [ ! -s "$part/Assigned_Summary.txt" ] && [ "$status" -eq 0 ]; then
    echo "demultiplex: Sortaplex wrote no $part/Assigned_Summary.txt" >&2
    exit 1
  fi
  calls+=("$status" "$stats")
}
if [ -z "$calls_table" ]; then
  run_part 000001
else
  part=0
  while IFS=$'\t' read -r name r1 r2 || [ -n "$name" ]; do
    part=$((part + 1))
    mates=(-1 "$r1")
    [ -z "$r2" ] || mates+=(-2 "$r2")
    printf '%s' "$name" >"$attempt/stats/$(printf %06d "$part").sample"
    run_part "$(printf %06d "$part")" --sample "$name" "${mates[@]}" </dev/null
  done <"$calls_table"
  [ "$part" -gt 0 ] || { echo "demultiplex: $calls_table names no call" >&2; exit 1; }
fi
python3 "$here/demux_stats.py" check "$max_damaged" "${calls[@]}"
python3 "$here/demux_stats.py" join "$attempt/tree" "$attempt/stats" "$attempt"/parts/*
mv "$attempt/tree" "$run_dir/demux"
rm -rf "$attempt"

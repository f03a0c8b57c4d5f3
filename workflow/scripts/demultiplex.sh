#!/usr/bin/env bash
# Runs Sortaplex for one run into a fresh folder and moves it into place only when it is complete.
#   demultiplex.sh SORTAPLEX RUN_DIR SORTAPLEX_OPTIONS...
# Sortaplex appends to the files it finds, so every attempt starts in an empty RUN_DIR/attempt;
# RUN_DIR/demux appears only after Sortaplex succeeded and wrote its summary.
set -euo pipefail
sortaplex=$1
run_dir=$2
shift 2
attempt=$run_dir/attempt
rm -rf "$attempt" "$run_dir/demux"
mkdir -p "$attempt"
echo "demultiplex: $sortaplex $* -o $attempt"
status=0
"$sortaplex" "$@" -o "$attempt" || status=$?
if [ "$status" -ne 0 ]; then
  echo "demultiplex: Sortaplex failed with exit status $status" >&2
  exit 1
fi
if [ ! -s "$attempt/Assigned_Summary.txt" ]; then
  echo "demultiplex: Sortaplex wrote no $attempt/Assigned_Summary.txt" >&2
  exit 1
fi
mv "$attempt" "$run_dir/demux"

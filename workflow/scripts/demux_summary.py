#!/usr/bin/env python3
"""Counts the assigned pairs per run, sample and locus from Sortaplex's summaries.

    demux_summary.py [--inputs INPUTS_TSV] OUT_TSV RUN DEMUX_DIR SAMPLE_TABLE PRIMER_TABLE [RUN DEMUX_DIR ...]

Writes "run sample locus pairs" rows: for every run, every sample of its table and every locus
of its primer table, then "unassigned" for pairs without a sample or without a locus, zeros
included, so that every run shows the same grid. With --inputs, also writes "run file records
damaged unmated" rows, one per input file, from the Sortaplex statistics of each DEMUX_DIR.
"""
import json
import os
import sys
from collections import Counter

from program_tables import TableError, assigned_pairs
from tables import triples, unique


def count_pairs(summary):
    try:
        counted = Counter((pair.sample, pair.locus) for pair in assigned_pairs(summary))
    except TableError as e:
        sys.exit(f"demux_summary: {e}")
    counts = Counter()
    for (sample, locus), pairs in counted.items():
        counts[(sample or "unassigned", locus or "unassigned")] += pairs
    return counts


def read_calls(demux):
    """The statistics of the run's Sortaplex calls, or None for a tree without them."""
    path = os.path.join(demux, "Sortaplex_stats.json")
    try:
        with open(path) as f:
            calls = json.load(f)
        missing = [key for call in calls for key in ("pairs", "with_locus", "inputs") if key not in call]
        if missing:
            raise KeyError(missing[0])
        return calls
    except FileNotFoundError:
        return None
    except OSError as e:
        sys.exit(f"demux_summary: cannot read {path}: {e.strerror}")
    except (ValueError, KeyError, TypeError) as e:
        sys.exit(f"demux_summary: {path}: not Sortaplex's statistics ({e!r})")


def input_rows(run, demux, calls):
    if calls is None:
        sys.exit(f"demux_summary: {demux} holds no Sortaplex_stats.json")
    try:
        return [f"{run}\t{entry['file']}\t{entry['records']}\t{entry['damaged']}\t{entry['unmated']}\n"
                for call in calls for entry in call["inputs"]]
    except (KeyError, TypeError) as e:
        sys.exit(f"demux_summary: {demux}/Sortaplex_stats.json: not Sortaplex's statistics ({e!r})")


def own_sample_pairs(counts, calls):
    """A call with --sample names the sample of all its pairs; those without a locus, which its
    summary leaves without a sample, are counted for it."""
    for call in calls or ():
        if "sample" in call:
            moved = call["pairs"] - call["with_locus"]
            counts[("unassigned", "unassigned")] -= moved
            counts[(call["sample"], "unassigned")] += moved


def write(path, rows):
    partial = path + ".partial"
    with open(partial, "w") as f:
        f.writelines(rows)
    os.replace(partial, path)


def main(argv):
    inputs = None
    if len(argv) > 2 and argv[1] == "--inputs":
        inputs = argv[2]
        argv = argv[:1] + argv[3:]
    if len(argv) < 6 or (len(argv) - 2) % 4:
        sys.exit(__doc__.strip())
    rows = ["run\tsample\tlocus\tpairs\n"]
    records = ["run\tfile\trecords\tdamaged\tunmated\n"]
    for i in range(2, len(argv), 4):
        run, demux, sample_table, primer_table = argv[i:i + 4]
        counts = count_pairs(os.path.join(demux, "Assigned_Summary.txt"))
        calls = read_calls(demux)
        own_sample_pairs(counts, calls)
        samples = unique([s for s, _, _ in triples(sample_table)] + ["unassigned"])
        loci = unique([l for l, _, _ in triples(primer_table)] + ["unassigned"])
        for sample in samples:
            for locus in loci:
                rows.append(f"{run}\t{sample}\t{locus}\t{counts[(sample, locus)]}\n")
        if inputs:
            records += input_rows(run, demux, calls)
    write(argv[1], rows)
    if inputs:
        write(inputs, records)


if __name__ == "__main__":
    main(sys.argv)

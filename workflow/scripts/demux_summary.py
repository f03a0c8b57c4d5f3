#!/usr/bin/env python3
"""Counts the assigned pairs per run, sample and locus from Sortaplex's summaries.

    demux_summary.py OUT_TSV RUN DEMUX_DIR SAMPLE_TABLE PRIMER_TABLE [RUN DEMUX_DIR ...]

Writes "run sample locus pairs" rows: for every run, every sample of its table and every locus
of its primer table, then "unassigned" for pairs without a sample or without a locus, zeros
included, so that every run shows the same grid.
"""
import os
import sys
from collections import Counter

from tables import triples, unique

TOTALS = "total PE reads:"


def count_pairs(summary):
    counts = Counter()
    try:
        with open(summary) as f:
            for number, line in enumerate(f, 1):
                if line.startswith(TOTALS):
                    continue
                fields = line.rstrip("\n").split("\t")
                if len(fields) != 5:
                    sys.exit(f"demux_summary: {summary} line {number}: expected 5 columns, found {len(fields)}")
                counts[(fields[3] or "unassigned", fields[4] or "unassigned")] += 1
    except OSError as e:
        sys.exit(f"demux_summary: cannot read {summary}: {e.strerror}")
    return counts


def main(argv):
    if len(argv) < 6 or (len(argv) - 2) % 4:
        sys.exit(__doc__.strip())
    rows = ["run\tsample\tlocus\tpairs\n"]
    for i in range(2, len(argv), 4):
        run, demux, sample_table, primer_table = argv[i:i + 4]
        counts = count_pairs(os.path.join(demux, "Assigned_Summary.txt"))
        samples = unique([s for s, _, _ in triples(sample_table)] + ["unassigned"])
        loci = unique([l for l, _, _ in triples(primer_table)] + ["unassigned"])
        for sample in samples:
            for locus in loci:
                rows.append(f"{run}\t{sample}\t{locus}\t{counts[(sample, locus)]}\n")
    with open(argv[1], "w") as f:
        f.writelines(rows)


if __name__ == "__main__":
    main(sys.argv)

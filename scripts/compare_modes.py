#!/usr/bin/env python3
"""The ratio rules' and the model's figures on one simulated run, side by side.

    compare_modes.py RATIO_SUMMARY MODEL_SUMMARY

Each argument is a summary.tsv that report/text_report.py wrote ("name<TAB>value" per line): pairs,
pairs with a locus, with a sample, right and wrong samples, sample-locus combinations with reads,
genotypes called and concordant with the truth.
"""
import sys


def read_summary(path):
    try:
        with open(path) as f:
            rows = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    except OSError as e:
        sys.exit(f"compare_modes: cannot read {path}: {e.strerror}")
    values = {}
    for number, row in enumerate(rows, 1):
        if len(row) != 2 or not row[1].isdigit():
            sys.exit(f"compare_modes: {path} line {number}: expected a name and a whole number")
        values[row[0]] = int(row[1])
    needed = ("pairs", "locus_assigned", "sample_assigned", "sample_right", "sample_wrong", "cells_with_reads",
              "called", "concordant")
    missing = [name for name in needed if name not in values]
    if missing:
        sys.exit(f"compare_modes: {path} lacks {', '.join(missing)}")
    return values


def share(part, whole, decimals=1):
    return f"{100.0 * part / whole:.{decimals}f} %" if whole else "-"


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__.strip())
    modes = [read_summary(argv[1]), read_summary(argv[2])]
    rows = [
        ("pairs with a locus", lambda s: f"{s['locus_assigned']} ({share(s['locus_assigned'], s['pairs'])})"),
        ("pairs with a locus and a sample", lambda s: f"{s['sample_assigned']} ({share(s['sample_assigned'], s['pairs'])})"),
        ("  of them the right sample", lambda s: f"{s['sample_right']} ({share(s['sample_right'], s['sample_assigned'], 2)})"),
        ("  a wrong sample", lambda s: str(s["sample_wrong"])),
        ("genotypes called (call rate)", lambda s: f"{s['called']} ({share(s['called'], s['cells_with_reads'])})"),
        ("  concordant with the truth", lambda s: f"{s['concordant']} ({share(s['concordant'], s['called'])})"),
    ]
    width = max(len(name) for name, _ in rows)
    cells = [[show(m) for m in modes] for _, show in rows]
    column = max(20, max(len(c) for row in cells for c in row))
    print(f"Both rule sets on the same run ({modes[0]['pairs']} pairs, "
          f"{modes[0]['cells_with_reads']} sample-locus combinations with reads)")
    print("  " + "".ljust(width) + "  " + "ratio rules".rjust(column) + "  " + "model".rjust(column))
    for (name, _), row in zip(rows, cells):
        print("  " + name.ljust(width) + "  " + "  ".join(c.rjust(column) for c in row))
    print("  ratio rules: Sortaplex with the run's -s and -g, Tandora's ratio rules (calls: ratio);"
          " model, the default: Sortaplex --index-errors 1 --primer-errors 2, Tandora --model")


if __name__ == "__main__":
    main(sys.argv)

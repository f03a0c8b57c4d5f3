#!/usr/bin/env python3
"""The closing summary of a workflow run, for scripts/genotype.sh.

    run_summary.py OUT_DIR

prints the cells (locus and sample) of OUT_DIR/genotypes.tsv and how many were called, the
number of the programs' warnings in OUT_DIR/logs, and where the genotypes and the report are.
Prints nothing for a folder without genotypes.tsv (only some targets were asked for).
"""
import glob
import os
import sys
from collections import Counter

from program_tables import TableError, genotype_rows
from program_warnings import collect


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__.strip())
    out = argv[1]
    genotypes = os.path.join(out, "genotypes.tsv")
    if not os.path.exists(genotypes):
        return
    try:
        statuses = Counter(row["status"] for row in genotype_rows(genotypes))
    except TableError as e:
        sys.exit(f"run_summary: {e}")
    cells = sum(statuses.values())
    called = statuses["called"]
    logs = [p for pattern in ("sortaplex/*.log", "tandora.log", "tandora/*.log")
            for p in sorted(glob.glob(os.path.join(glob.escape(os.path.join(out, "logs")), pattern)))]
    warnings = sum(count for _, count, _ in collect(logs))
    share = f" ({100 * called / cells:.1f} %)" if cells else ""
    print(f"genotype: {cells} cells (locus and sample), {called} called{share}; "
          f"{warnings} warning{'s' * (warnings != 1)} of the programs")
    print(f"genotype: named genotypes in {genotypes}")
    report = os.path.join(out, "report.html")
    if os.path.exists(report):
        print(f"genotype: report in {report}")


if __name__ == "__main__":
    main(sys.argv)

#!/usr/bin/env python3
"""Collects the warnings of the programs from the logs of a workflow run.

    program_warnings.py OUT_TSV LOG...      writes "log count warning" rows
    program_warnings.py --print LOG...      prints them, one line each, for the end of a run

A warning is a log line that begins with "warning" in any case, as Sortaplex's and Tandora's do,
or one of Sortaplex's notes of reads it passed over (damaged records and records without a mate
skipped, single-end reads not written); identical lines of one log are counted once. Logs that
do not exist are passed over.
"""
import os
import re
import sys
from collections import Counter

WARNING = re.compile(r"(?i:warning)|.* records? .*skipped|.* not written: ")


def collect(logs):
    rows = []
    for log in logs:
        counts = Counter()
        try:
            with open(log, errors="replace") as f:
                for line in f:
                    if WARNING.match(line):
                        counts[line.rstrip("\r\n")] += 1
        except FileNotFoundError:
            continue
        except OSError as e:
            sys.exit(f"program_warnings: cannot read {log}: {e.strerror}")
        rows += [(log, count, text.replace("\t", " ")) for text, count in counts.items()]
    return rows


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__.strip())
    if argv[1] == "--print":
        rows = collect(argv[2:])
        if rows:
            total = sum(count for _, count, _ in rows)
            print(f"genotype: {total} warning{'s' * (total != 1)} of the programs:")
            for log, count, text in rows:
                print(f"  {count} x {text} ({log})")
        return
    partial = argv[1] + ".partial"
    with open(partial, "w") as f:
        f.write("log\tcount\twarning\n")
        f.writelines(f"{log}\t{count}\t{text}\n" for log, count, text in collect(argv[2:]))
    os.replace(partial, argv[1])


if __name__ == "__main__":
    main(sys.argv)

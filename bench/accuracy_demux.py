#!/usr/bin/env python3
"""How Sortaplex assigned a simulated run's on-target pairs to samples.

    accuracy_demux.py SIM_DIR DEMUX_DIR

Prints one line: "on_target right wrong within_one right_within_one". An on-target pair is
one the simulator made from a locus's amplicon (kind "ssr" in truth/pairs.tsv[.gz]); it is right
when Assigned_Summary.txt gives it its own sample, wrong when it gives it another sample of the
sample table. Pairs left without a sample, or given an index pair that no sample uses, are
neither. `within_one` counts the on-target pairs given their own locus whose two indexes were
read with at most one edit each (the damage that one allowed error can mend),
`right_within_one` those of them that are right.
"""
import gzip
import os
import sys


def open_text(path):
    if os.path.exists(path):
        return open(path)
    if os.path.exists(path + ".gz"):
        return gzip.open(path + ".gz", "rt")
    sys.exit(f"accuracy_demux: {path}[.gz] not found")


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__.strip())
    sim, demux = argv[1:]
    with open_text(os.path.join(sim, "samples.txt")) as f:
        tokens = f.read().split()
    names = set(tokens[0::3])
    truth = {}
    with open_text(os.path.join(sim, "truth", "pairs.tsv")) as f:
        header = f.readline().rstrip("\n").split("\t")
        at = {name: header.index(name) for name in
              ("pair", "locus", "sample", "kind", "forward_index_edits", "reverse_index_edits")}
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if fields[at["kind"]] == "ssr":
                mendable = max(int(fields[at["forward_index_edits"]]), int(fields[at["reverse_index_edits"]])) <= 1
                truth[fields[at["pair"]]] = (fields[at["sample"]], mendable, fields[at["locus"]])
    right = wrong = within_one = right_within_one = 0
    with open_text(os.path.join(demux, "Assigned_Summary.txt")) as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 5:
                continue  # the totals line
            known = truth.get(fields[0].lstrip("@"))
            if known is None:
                continue
            mendable = known[1] and fields[4] == known[2]
            within_one += mendable
            if fields[3] not in names:
                continue
            if fields[3] == known[0]:
                right += 1
                right_within_one += mendable
            else:
                wrong += 1
    print(f"{len(truth)}\t{right}\t{wrong}\t{within_one}\t{right_within_one}")


if __name__ == "__main__":
    main(sys.argv)

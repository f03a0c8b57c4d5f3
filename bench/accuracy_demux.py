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
import os
import sys

# The shared table readers live beside the workflow's steps.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "workflow", "scripts"))
from program_tables import TableError, assigned_pairs, existing, true_pairs  # noqa: E402
from tables import triples  # noqa: E402


def score(sim, demux):
    names = {sample for sample, _, _ in triples(existing(os.path.join(sim, "samples.txt")))}
    truth = {p.pair: (p.sample, max(p.forward_index_edits, p.reverse_index_edits) <= 1, p.locus)
             for p in true_pairs(existing(os.path.join(sim, "truth", "pairs.tsv"))) if p.kind == "ssr"}
    right = wrong = within_one = right_within_one = 0
    for pair in assigned_pairs(os.path.join(demux, "Assigned_Summary.txt")):
        known = truth.get(pair.name)
        if known is None:
            continue
        mendable = known[1] and pair.locus == known[2]
        within_one += mendable
        if pair.sample not in names:
            continue
        if pair.sample == known[0]:
            right += 1
            right_within_one += mendable
        else:
            wrong += 1
    return len(truth), right, wrong, within_one, right_within_one


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__.strip())
    try:
        figures = score(*argv[1:])
    except TableError as e:
        sys.exit(f"accuracy_demux: {e}")
    print("\t".join(str(n) for n in figures))


if __name__ == "__main__":
    main(sys.argv)

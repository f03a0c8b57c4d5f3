#!/usr/bin/env python3
"""How often the accurate mode's best genotypes are wrong, by their genotype quality.

    accuracy_quality.py RUN_DIR...

Each RUN_DIR is one run of bench/accuracy_bench.sh (its sim/ and model/ folders, the model run
with --min-quality low enough to give the bands wanted). Over the cells with reads in the
truth, every Calls.tsv row with two alleles is scored against the truth whether it was called
or not; the cells whose alleles run past the reads are left out. Prints per quality band the
genotypes, the wrong ones and their share.
"""
import os
import sys

from accuracy_score import read_tsv, truth_and_stacks

BANDS = [(0, 10), (10, 15), (15, 20), (20, 25), (25, 30), (30, 50), (50, 100)]


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__.strip())
    counts = [[0, 0] for _ in BANDS]
    for run in argv[1:]:
        sim, geno = os.path.join(run, "sim"), os.path.join(run, "model")
        truth, measured, stack_locus = truth_and_stacks(sim, geno)
        for row in read_tsv(os.path.join(geno, "Calls.tsv")):
            locus = stack_locus.get(row["stack"])
            cell = (locus, row["sample"])
            if cell not in truth or truth[cell][2] == 0 or not measured[cell]:
                continue
            if row["allele1"] == "0" or row["call"] == "low_depth":
                continue
            quality = float(row["quality"])
            band = next(i for i, (low, high) in enumerate(BANDS) if quality < high)
            right = tuple(sorted((int(row["allele1"]), int(row["allele2"])))) == truth[cell][:2]
            counts[band][0] += 1
            counts[band][1] += not right
    print("quality\tgenotypes\twrong\twrong_share")
    for (low, high), (n, wrong) in zip(BANDS, counts):
        print(f"{low}-{high - 1}\t{n}\t{wrong}\t{wrong / n if n else 0:.4f}")


if __name__ == "__main__":
    main(sys.argv)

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

from accuracy_score import truth_and_stacks
from program_tables import TableError, read_model_calls  # on the path accuracy_score gives

BANDS = [(0, 10), (10, 15), (15, 20), (20, 25), (25, 30), (30, 50), (50, 100)]


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__.strip())
    counts = [[0, 0] for _ in BANDS]
    for run in argv[1:]:
        sim, geno = os.path.join(run, "sim"), os.path.join(run, "model")
        try:
            genotypes, censored, stack_locus = truth_and_stacks(sim, geno)
            calls = read_model_calls(os.path.join(geno, "Calls.tsv"))
        except TableError as e:
            sys.exit(f"accuracy_quality: {e}")
        truth = {(t.locus, t.sample): t for t in genotypes if t.pairs}
        for row in calls:
            cell = (stack_locus.get(row.stack), row.sample)
            if cell not in truth or cell in censored or row.allele1 == 0 or row.call == "low_depth":
                continue
            band = next(i for i, (low, high) in enumerate(BANDS) if row.quality < high)
            right = tuple(sorted((row.allele1, row.allele2))) == (truth[cell].allele1, truth[cell].allele2)
            counts[band][0] += 1
            counts[band][1] += not right
    print("quality\tgenotypes\twrong\twrong_share")
    for (low, high), (n, wrong) in zip(BANDS, counts):
        print(f"{low}-{high - 1}\t{n}\t{wrong}\t{wrong / n if n else 0:.4f}")


if __name__ == "__main__":
    main(sys.argv)

#!/usr/bin/env python3
"""Concordance of Tandora's calls with a simulated run's truth.

    accuracy_score.py SIM_DIR GENOTYPE_DIR

Prints one line: "calls cells concordant call_rate concordance". Each stack of Genotype.txt is
matched to a simulated locus as workflow/scripts/stack_loci.py does (by its flanks, or by the
locus Loci.tsv names where Tandora ran with --primers, the truth then being the amplicon's
length, primers included); a locus is scored on its deepest matched stack. A cell is a sample
and locus with at least one simulated pair; a call is a line with two lengths; it is concordant
when both equal the truth.
"""
import os
import sys

# The shared table readers live beside the workflow's steps.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "workflow", "scripts"))
from program_tables import TableError, read_stack_calls, read_truth_genotypes, read_truth_loci  # noqa: E402
from stack_loci import match_stacks, truth_in_call_lengths  # noqa: E402


def score(sim, geno):
    loci = read_truth_loci(os.path.join(sim, "truth", "loci.tsv"))
    stacks = match_stacks(geno, loci)
    details = os.path.join(sim, "truth", "genotype_details.tsv")
    truth = truth_in_call_lengths(sim, loci, stacks, read_truth_genotypes(
        details if os.path.exists(details) else os.path.join(sim, "truth", "genotypes.tsv")))
    scored = {stack: locus for locus, stack in stacks.main_stack.items()}
    calls = {}
    for c in read_stack_calls(os.path.join(geno, "Genotype.txt")):
        if c.stack in scored and c.made:
            calls[(scored[c.stack], c.sample)] = tuple(sorted((c.allele1, c.allele2)))
    cells = made = right = 0
    for t in truth:
        if t.pairs == 0:
            continue
        cells += 1
        call = calls.get((t.locus, t.sample))
        if call is None:
            continue
        made += 1
        right += call == (t.allele1, t.allele2)
    return made, cells, right


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__.strip())
    try:
        made, cells, right = score(*argv[1:])
    except TableError as e:
        sys.exit(f"accuracy_score: {e}")
    print(f"{made}\t{cells}\t{right}\t{made / cells if cells else 0:.4f}\t{right / made if made else 0:.4f}")


if __name__ == "__main__":
    main(sys.argv)

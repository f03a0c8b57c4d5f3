#!/usr/bin/env python3
"""Concordance of Tandora's calls with a simulated run's truth.

    accuracy_score.py SIM_DIR GENOTYPE_DIR

Prints one line: "calls cells concordant call_rate concordance het_calls het_truth callable
callable_calls callable_concordant": then the calls that are heterozygous and the cells of those
calls that are heterozygous in the truth (observed heterozygosity against the truth's over the
same cells), and the cells whose every allele the reads measure (truth/genotype_details.tsv:
neither allele runs past the read) with their calls and concordant calls. Each stack of
Genotype.txt is matched to a simulated locus as workflow/scripts/stack_loci.py does (by its
flanks, or by the locus Loci.tsv names where Tandora ran with --primers, the truth then being in
the calls' lengths: the amplicon's, primers included, where the locus was measured between the
primers); a locus is scored on its deepest matched stack. A cell is a sample
and locus with at least one simulated pair; a call is a line with two lengths; it is concordant
when both equal the truth.
"""
import os
import sys

# The shared table readers live beside the workflow's steps.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "workflow", "scripts"))
from program_tables import Rows, TableError, read_stack_calls, read_truth_genotypes, read_truth_loci  # noqa: E402
from stack_loci import match_stacks, truth_in_call_lengths  # noqa: E402


def censored_cells(details):
    """The cells of truth/genotype_details.tsv with an allele longer than the reads."""
    if not os.path.exists(details):
        return set()
    return {(r["locus"], r["sample"]) for r in Rows(details, ("locus", "sample"), more=True)
            if r.get("censored1", "0") != "0" or r.get("censored2", "0") != "0"}


def truth_and_stacks(sim, geno):
    """The truth in the calls' lengths, the cells with an allele longer than the reads, and the
    simulated locus of each stack scored."""
    loci = read_truth_loci(os.path.join(sim, "truth", "loci.tsv"))
    stacks = match_stacks(geno, loci)
    details = os.path.join(sim, "truth", "genotype_details.tsv")
    truth = truth_in_call_lengths(sim, loci, stacks.amplicon_loci, read_truth_genotypes(
        details if os.path.exists(details) else os.path.join(sim, "truth", "genotypes.tsv")))
    return truth, censored_cells(details), {stack: locus for locus, stack in stacks.main_stack.items()}


def score(sim, geno):
    truth, censored, scored = truth_and_stacks(sim, geno)
    calls = {}
    for c in read_stack_calls(os.path.join(geno, "Genotype.txt")):
        if c.stack in scored and c.made:
            calls[(scored[c.stack], c.sample)] = tuple(sorted((c.allele1, c.allele2)))
    cells = made = right = het_calls = het_truth = measured_cells = measured_made = measured_right = 0
    for t in truth:
        if t.pairs == 0:
            continue
        cells += 1
        measured = (t.locus, t.sample) not in censored
        measured_cells += measured
        call = calls.get((t.locus, t.sample))
        if call is None:
            continue
        made += 1
        right += call == (t.allele1, t.allele2)
        het_calls += call[0] != call[1]
        het_truth += t.allele1 != t.allele2
        if measured:
            measured_made += 1
            measured_right += call == (t.allele1, t.allele2)
    return made, cells, right, het_calls, het_truth, measured_cells, measured_made, measured_right


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__.strip())
    try:
        made, cells, right, het_calls, het_truth, measured_cells, measured_made, measured_right = score(*argv[1:])
    except TableError as e:
        sys.exit(f"accuracy_score: {e}")
    print(f"{made}\t{cells}\t{right}\t{made / cells if cells else 0:.4f}\t{right / made if made else 0:.4f}"
          f"\t{het_calls}\t{het_truth}\t{measured_cells}\t{measured_made}\t{measured_right}")


if __name__ == "__main__":
    main(sys.argv)

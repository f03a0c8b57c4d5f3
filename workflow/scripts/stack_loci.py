"""Which simulated locus each of Tandora's stacks is, for scoring Tandora's calls against a
simulated run's truth (report/text_report.py, bench/accuracy_score.py).

Where Tandora ran with --primers, Loci.tsv names each locus by the primer table (column locus,
product "locus"): that row's stack is the locus, and its alleles are amplicon lengths (primers
included; region lengths where the reads end before the reverse primer: measured_between
"anchors"), to be scored against truth_in_call_lengths(). Otherwise Tandora numbers stacks
only: a stack (a Loci.tsv row in the model's mode, else a stack of Depth.txt) is the locus whose
primer and flanks its own flanks resemble most, at most MAX_DISTANCE differences, the first locus
of truth/loci.tsv on a tie; a locus is scored on its deepest stack (the first on a tie), and its
alleles are region lengths.
"""
import os
from dataclasses import dataclass, field

from program_tables import SECOND_PRODUCT, read_depth, read_model_loci, truth_amplicon_genotypes

MAX_DISTANCE = 6
# Tandora places a repeat's ends a few bases off where the flanks' bases resemble the repeat:
# a flank is compared at each shift up to this far towards the primers.
SHIFTS = 6
COMPLEMENT = str.maketrans("ACGTN", "TGCAN")


def reverse_complement(seq):
    return seq[::-1].translate(COMPLEMENT)


def mismatches(a, b):
    return sum(x != y for x, y in zip(a, b)) + abs(len(a) - len(b))


def flank_distance(locus, left, right):
    """Fewest differences between a stack's flanks and the locus's primer and flank on each side
    of the repeat, over the shifts."""
    outer_left = locus.forward_primer + locus.left_flank
    outer_right = locus.right_flank + reverse_complement(locus.reverse_primer)
    end = len(outer_left)
    best_left = min(mismatches(left, outer_left[max(0, end - len(left) - s):end - s]) for s in range(SHIFTS))
    best_right = min(mismatches(right, outer_right[s:s + len(right)]) for s in range(SHIFTS))
    return best_left + best_right


@dataclass
class StackLoci:
    locus_of: dict = field(default_factory=dict)    # stack -> locus, for every stack matched
    main_stack: dict = field(default_factory=dict)  # locus -> the stack its calls are scored on
    amplicon_loci: set = field(default_factory=set)  # loci whose calls are amplicon lengths (--primers)


def named_stacks(model_loci, names):
    """The stacks of the loci Loci.tsv names (--primers), second products with their locus."""
    result = StackLoci()
    for row in model_loci:
        if row.product == "locus" and row.locus in names:
            result.main_stack[row.locus] = row.stack
            result.locus_of[row.stack] = row.locus
            if row.measured_between == "primers":
                result.amplicon_loci.add(row.locus)
        elif row.product and row.product.startswith(SECOND_PRODUCT) and row.product[len(SECOND_PRODUCT):] in names:
            result.locus_of[row.stack] = row.product[len(SECOND_PRODUCT):]
    return result


def matched_stacks(flanks, loci):
    """flanks: stack -> (left, right, reads), in file order."""
    result = StackLoci()
    deepest = {}
    for stack, (left, right, reads) in flanks.items():
        distance, locus = min(((flank_distance(l, left, right), i) for i, l in enumerate(loci)), default=(0, None))
        if locus is None or distance > MAX_DISTANCE:
            continue
        name = loci[locus].locus
        result.locus_of[stack] = name
        if reads > deepest.get(name, -1):
            deepest[name] = reads
            result.main_stack[name] = stack
    return result


def match_stacks(genotype_dir, loci):
    """The stacks of a Tandora output folder matched to the truth's loci (TruthLocus list)."""
    loci_table = os.path.join(genotype_dir, "Loci.tsv")
    if not os.path.exists(loci_table):
        return matched_stacks(read_depth(os.path.join(genotype_dir, "Depth.txt")).stack_flanks(), loci)
    model_loci = read_model_loci(loci_table)
    if any(row.product == "locus" for row in model_loci):
        return named_stacks(model_loci, {l.locus for l in loci})
    return matched_stacks({row.stack: (row.left_flank, row.right_flank, row.reads) for row in model_loci}, loci)


def truth_in_call_lengths(sim_dir, loci, amplicon_loci, region):
    """The truth genotypes in the lengths the calls measure: amplicon lengths at amplicon_loci
    (the loci measured between the primers), the region lengths of `region` (the truth as the
    simulator gives it) elsewhere."""
    if not amplicon_loci:
        return region
    amplicon = {(g.locus, g.sample): g for g in truth_amplicon_genotypes(sim_dir, loci)}
    return [amplicon.get((g.locus, g.sample), g) if g.locus in amplicon_loci else g for g in region]

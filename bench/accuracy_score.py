#!/usr/bin/env python3
"""Concordance of Tandora's calls with a simulated run's truth.

    accuracy_score.py SIM_DIR GENOTYPE_DIR

Prints one line: "calls cells concordant call_rate concordance het_calls het_truth callable
callable_calls callable_concordant": then the calls that are heterozygous and the cells of those
calls that are heterozygous in the truth (observed heterozygosity against the truth's over the
same cells), and the cells whose every allele the reads measure (truth/genotype_details.tsv:
neither allele runs past the read) with their calls and concordant calls. Each stack of Genotype.txt is
matched to the simulated locus whose flanks its flanks resemble most (Loci.tsv in the accurate
mode, Depth.txt otherwise); a locus is scored on its deepest matched stack. A cell is a sample
and locus with at least one simulated pair; a call is a line with two lengths; it is concordant
when both equal the truth. Where Tandora ran with --primers (Loci.tsv names each locus by the
primer table), a locus is its named row and the truth is the amplicon's length, primers
included (amplicon1/amplicon2 of truth/genotype_details.tsv where the simulator writes it).
"""
import os
import sys
from collections import defaultdict


def read_tsv(path):
    with open(path) as f:
        header = f.readline().rstrip("\n").split("\t")
        return [dict(zip(header, line.rstrip("\n").split("\t"))) for line in f if line.strip()]


def complement(seq):
    return seq[::-1].translate(str.maketrans("ACGTN", "TGCAN"))


def mismatches(a, b):
    return sum(x != y for x, y in zip(a, b)) + abs(len(a) - len(b))


def flank_distance(locus, left, right):
    ext_left = locus["forward_primer"] + locus["left_flank"]
    ext_right = locus["right_flank"] + complement(locus["reverse_primer"])
    best_left = min(mismatches(left, ext_left[len(ext_left) - len(left) + s:len(ext_left) + s]) for s in range(-5, 1))
    best_right = min(mismatches(right, ext_right[s:s + len(right)]) for s in range(0, 6))
    return best_left + best_right


def stack_flanks(geno_dir):
    """stack -> (left, right, reads)"""
    loci_path = os.path.join(geno_dir, "Loci.tsv")
    out = {}
    if os.path.exists(loci_path):
        for row in read_tsv(loci_path):
            out[row["stack"]] = (row["left_flank"], row["right_flank"], int(row["reads"]))
        return out
    with open(os.path.join(geno_dir, "Depth.txt")) as f:
        f.readline()
        for line in f:
            fields = line.rstrip("\n").split("\t")
            left, rest = fields[1].split("(", 1)
            right = rest.split(")", 1)[1]
            reads = int(fields[3])
            prev = out.get(fields[0], (left, right, 0))
            out[fields[0]] = (prev[0], prev[1], prev[2] + reads)
    return out


def truth_and_stacks(sim, geno):
    """The truth per (locus, sample) as (allele1, allele2, pairs), whether the reads measure
    both alleles, and the simulated locus of each stack scored."""
    loci = read_tsv(os.path.join(sim, "truth", "loci.tsv"))
    details = os.path.join(sim, "truth", "genotype_details.tsv")
    cells_truth = read_tsv(details if os.path.exists(details)
                           else os.path.join(sim, "truth", "genotypes.tsv"))
    truth = {(c["locus"], c["sample"]): (int(c["allele1"]), int(c["allele2"]), int(c["pairs"]))
             for c in cells_truth}
    measured = {(c["locus"], c["sample"]): c.get("censored1", "0") == "0" and c.get("censored2", "0") == "0"
                for c in cells_truth}
    flanks = stack_flanks(geno)
    best = {}  # locus -> (reads, stack)
    loci_path = os.path.join(geno, "Loci.tsv")
    named = {}
    if os.path.exists(loci_path):
        named = {r["locus"]: r["stack"] for r in read_tsv(loci_path)
                 if r.get("product") == "locus" and r.get("locus", ".") != "."}
    if named:
        extra = {l["locus"]: len(l["forward_primer"]) + len(l["left_flank"]) + len(l["right_flank"])
                 + len(l["reverse_primer"]) for l in loci}
        truth = {(c["locus"], c["sample"]):
                 tuple(sorted((int(c["amplicon1"]), int(c["amplicon2"])))) + (int(c["pairs"]),)
                 if "amplicon1" in c else
                 (int(c["allele1"]) + extra[c["locus"]], int(c["allele2"]) + extra[c["locus"]],
                  int(c["pairs"]))
                 for c in cells_truth}
        flanks = {}
        best = {locus: (0, stack) for locus, stack in named.items()}
    for stack, (left, right, reads) in flanks.items():
        distance, locus = min((flank_distance(l, left, right), l["locus"]) for l in loci)
        if distance <= 6 and reads > best.get(locus, (-1, None))[0]:
            best[locus] = (reads, stack)
    stack_locus = {stack: locus for locus, (reads, stack) in best.items()}
    return truth, measured, stack_locus


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__.strip())
    sim, geno = argv[1:]
    truth, measured, stack_locus = truth_and_stacks(sim, geno)
    calls = defaultdict(dict)
    with open(os.path.join(geno, "Genotype.txt")) as f:
        f.readline()
        for line in f:
            stack, sample, a, b = line.rstrip("\n").split("\t")
            if stack in stack_locus and a not in ("0", "Unscored"):
                calls[stack_locus[stack]][sample] = tuple(sorted((int(a), int(b))))
    cells = made = right = het_calls = het_truth = 0
    callable_cells = callable_made = callable_right = 0
    for (locus, sample), (a, b, pairs) in truth.items():
        if pairs == 0:
            continue
        cells += 1
        callable_cells += measured[(locus, sample)]
        call = calls.get(locus, {}).get(sample)
        if call is None:
            continue
        made += 1
        right += call == (a, b)
        het_calls += call[0] != call[1]
        het_truth += a != b
        if measured[(locus, sample)]:
            callable_made += 1
            callable_right += call == (a, b)
    print(f"{made}\t{cells}\t{right}\t{made / cells if cells else 0:.4f}\t{right / made if made else 0:.4f}"
          f"\t{het_calls}\t{het_truth}\t{callable_cells}\t{callable_made}\t{callable_right}")


if __name__ == "__main__":
    main(sys.argv)

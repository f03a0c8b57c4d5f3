#!/usr/bin/env python3
"""Writes a simulated run's true genotypes in the length the model's calls measure.

    truth_lengths.py SIM_DIR OUT [LOCI_TSV ...]

SIM_DIR is ampsim's output. OUT gets one row per cell of SIM_DIR/truth (locus, sample, allele1,
allele2, pairs) with each allele as the amplicon's length, both primers included: amplicon1 and
amplicon2 of truth/genotype_details.tsv where the simulator wrote that table, else the allele
plus the lengths of the locus's forward primer, left flank, right flank and reverse primer from
truth/loci.tsv. A locus that Tandora's Loci.tsv (LOCI_TSV) gives as measured between anchors
(its reads end before the reverse primer) keeps the simulator's region lengths, as its calls do.
The two lengths are given shorter first, as the calls are.
"""
import os
import sys

from program_tables import TableError, read_model_loci, read_truth_genotypes, read_truth_loci
from stack_loci import truth_in_call_lengths


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__.strip())
    sim_dir, out = argv[1], argv[2]
    try:
        loci = read_truth_loci(os.path.join(sim_dir, "truth", "loci.tsv"))
        anchored = {row.locus for path in argv[3:] for row in read_model_loci(path)
                    if row.product == "locus" and row.measured_between == "anchors"}
        genotypes = truth_in_call_lengths(sim_dir, loci, {l.locus for l in loci} - anchored,
                                          read_truth_genotypes(os.path.join(sim_dir, "truth", "genotypes.tsv")))
    except TableError as e:
        sys.exit(f"truth_lengths: {e}")
    lines = ["locus\tsample\tallele1\tallele2\tpairs\n"]
    lines += ["\t".join((g.locus, g.sample, *map(str, sorted((g.allele1, g.allele2))),
                         "" if g.pairs is None else str(g.pairs))) + "\n" for g in genotypes]
    partial = out + ".partial"
    with open(partial, "w") as f:
        f.writelines(lines)
    os.replace(partial, out)


if __name__ == "__main__":
    main(sys.argv)

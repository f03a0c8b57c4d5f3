#!/usr/bin/env python3
"""Writes a simulated run's true genotypes in the length the model's calls measure.

    truth_lengths.py SIM_DIR OUT

SIM_DIR is ampsim's output. OUT gets the rows of SIM_DIR/truth/genotypes.tsv with each allele as
the amplicon's length, both primers included: amplicon1 and amplicon2 of
truth/genotype_details.tsv where the simulator wrote that table, else the allele plus the
lengths of the locus's forward primer, left flank, right flank and reverse primer from
truth/loci.tsv. The two lengths are given shorter first, as the calls are.
"""
import os
import sys


def read_tsv(path):
    try:
        with open(path) as f:
            header = f.readline().rstrip("\n").split("\t")
            rows = []
            for number, line in enumerate(f, 2):
                fields = line.rstrip("\n").split("\t")
                if len(fields) != len(header):
                    sys.exit(f"truth_lengths: {path} line {number}: {len(fields)} fields, expected {len(header)}")
                rows.append(dict(zip(header, fields)))
            return header, rows
    except OSError as e:
        sys.exit(f"truth_lengths: cannot read {path}: {e.strerror}")


def need(path, header, columns):
    missing = [c for c in columns if c not in header]
    if missing:
        sys.exit(f"truth_lengths: {path} has no column {', '.join(missing)}")


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__.strip())
    truth, out = os.path.join(argv[1], "truth"), argv[2]
    genotypes_path = os.path.join(truth, "genotypes.tsv")
    header, genotypes = read_tsv(genotypes_path)
    need(genotypes_path, header, ("locus", "sample", "allele1", "allele2"))
    details_path = os.path.join(truth, "genotype_details.tsv")
    amplicons = {}
    if os.path.exists(details_path):
        details_header, details = read_tsv(details_path)
        need(details_path, details_header, ("locus", "sample", "amplicon1", "amplicon2"))
        amplicons = {(d["locus"], d["sample"]): (int(d["amplicon1"]), int(d["amplicon2"])) for d in details}
    loci_path = os.path.join(truth, "loci.tsv")
    loci_header, loci = read_tsv(loci_path)
    need(loci_path, loci_header, ("locus", "forward_primer", "left_flank", "right_flank", "reverse_primer"))
    extra = {l["locus"]: sum(len(l[c]) for c in ("forward_primer", "left_flank", "right_flank", "reverse_primer"))
             for l in loci}
    lines = ["\t".join(header) + "\n"]
    for number, row in enumerate(genotypes, 2):
        cell = (row["locus"], row["sample"])
        if cell in amplicons:
            lengths = amplicons[cell]
        elif row["locus"] in extra:
            lengths = tuple(int(row[a]) + extra[row["locus"]] for a in ("allele1", "allele2"))
        else:
            sys.exit(f"truth_lengths: {genotypes_path} line {number}: locus {row['locus']} is not in {loci_path}")
        row["allele1"], row["allele2"] = (str(n) for n in sorted(lengths))
        lines.append("\t".join(row[c] for c in header) + "\n")
    partial = out + ".partial"
    with open(partial, "w") as f:
        f.writelines(lines)
    os.replace(partial, out)


if __name__ == "__main__":
    main(sys.argv)

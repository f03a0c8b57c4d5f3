"""Genotype exports for population-genetics software, from the genotypes of the output folder.

- GenAlEx: CSV with its two header rows (counts of loci, samples and populations with the
  population sizes; the title and the population names) and the column row; one row per sample
  with two columns per locus, 0 for a missing allele. Every sample is in one population, "all".
- STRUCTURE: a row of locus names, then two rows per sample (the first and the second allele of
  each locus), -9 for a missing allele.
- genotypes_long.tsv: one row per sample, locus and allele, NA for a missing allele.

Alleles are repeat lengths in bases, as the genotyper reports them; loci and samples keep the
order in which they first appear in genotypes.tsv.
"""
import csv

GENALEX_TITLE = "SSR genotypes"
GENALEX_POPULATION = "all"


def _alleles_by_cell(folder):
    return {(g.sample, g.locus): g for g in folder.genotypes}


def _pair(cells, sample, locus, missing):
    g = cells.get((sample, locus))
    if g is None or g.allele1 is None:
        return missing, missing
    return g.allele1, g.allele2


def write_genalex(folder, path):
    cells = _alleles_by_cell(folder)
    with open(path, "w", newline="") as f:
        out = csv.writer(f, lineterminator="\n")
        out.writerow([len(folder.loci), len(folder.samples), 1, len(folder.samples)])
        out.writerow([GENALEX_TITLE, "", "", GENALEX_POPULATION])
        out.writerow(["Sample", "Pop"] + [c for locus in folder.loci for c in (locus, "")])
        for sample in folder.samples:
            out.writerow([sample, GENALEX_POPULATION] +
                         [a for locus in folder.loci for a in _pair(cells, sample, locus, 0)])


class _TabWriter:
    """Tab-separated rows with names as written: the names hold no tab or line break (the workflow
    refuses them), so nothing is quoted, where the csv module would quote a name holding a quote."""

    def __init__(self, f):
        self.f = f

    def writerow(self, values):
        self.f.write("\t".join(map(str, values)) + "\n")


def write_structure(folder, path):
    cells = _alleles_by_cell(folder)
    with open(path, "w", newline="") as f:
        out = _TabWriter(f)
        out.writerow(folder.loci)
        for sample in folder.samples:
            pairs = [_pair(cells, sample, locus, -9) for locus in folder.loci]
            out.writerow([sample] + [p[0] for p in pairs])
            out.writerow([sample] + [p[1] for p in pairs])


def write_long(folder, path):
    with open(path, "w", newline="") as f:
        out = _TabWriter(f)
        out.writerow(["sample", "locus", "allele", "length", "depth", "status"])
        for g in folder.genotypes:
            for number, length in ((1, g.allele1), (2, g.allele2)):
                out.writerow([g.sample, g.locus, number, "NA" if length is None else length, g.depth, g.status])

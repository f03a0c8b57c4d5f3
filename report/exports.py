"""Genotype exports for population-genetics software, from the genotypes of the output folder.

- GenAlEx: CSV with its two header rows (counts of loci, samples and populations with the
  population sizes; the title and the population names) and the column row; one row per sample
  with two columns per locus, 0 for a missing allele. Every sample is in one population, "all".
- STRUCTURE: a row of locus names, then two rows per sample (the first and the second allele of
  each locus), -9 for a missing allele.
- genotypes_long.tsv: one row per sample, locus and allele, NA for a missing allele; with the
  model's calls also the quality and the allele's name.

Alleles are repeat lengths in bases, as the genotyper reports them, or with --export-alleles
names the registry's names, coded as numbers (1, 2, ... per locus by length, then name) in
GenAlEx and STRUCTURE with the code table in allele_codes.tsv. A call below the project's
min_quality is exported as missing (the long table keeps its quality, status low_quality). Loci
and samples keep the order in which they first appear in genotypes.tsv.
"""
import csv
from collections import defaultdict

GENALEX_TITLE = "SSR genotypes"
GENALEX_POPULATION = "all"


def _name_order(name):
    digits = len(name) - len(name.lstrip("0123456789"))
    return int(name[:digits] or 0), len(name), name


def allele_codes(folder):
    """Per locus the number standing for each allele name in the numeric exports."""
    names = defaultdict(set)
    for g in folder.genotypes:
        if folder.confident(g) and None not in g.names:
            names[g.locus].update(g.names)
    return {locus: {n: code for code, n in enumerate(sorted(found, key=_name_order), 1)}
            for locus, found in names.items()}


def _alleles_by_cell(folder):
    """Per (sample, locus) the two alleles to export, or None where the call is left out."""
    codes = allele_codes(folder) if folder.export_alleles == "names" else None
    cells = {}
    for g in folder.genotypes:
        if not folder.confident(g):
            cells[(g.sample, g.locus)] = None
        elif codes is None:
            cells[(g.sample, g.locus)] = (g.allele1, g.allele2)
        else:
            cells[(g.sample, g.locus)] = None if None in g.names else tuple(codes[g.locus][n] for n in g.names)
    return cells


def _pair(cells, sample, locus, missing):
    pair = cells.get((sample, locus))
    return (missing, missing) if pair is None else pair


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


def unnamed_calls(folder):
    """Calls kept by the exports that have no allele names (missing from exports by name)."""
    return sum(1 for g in folder.genotypes if folder.confident(g) and None in g.names)


def write_codes(folder, path):
    """The code table of the numeric exports: locus, name, code, length."""
    lengths = {(g.locus, n): a for g in folder.genotypes for n, a in zip(g.names, (g.allele1, g.allele2))}
    with open(path, "w", newline="") as f:
        out = _TabWriter(f)
        out.writerow(["locus", "name", "code", "length"])
        for locus, codes in allele_codes(folder).items():
            for name, code in codes.items():
                out.writerow([locus, name, code, lengths[(locus, name)]])


def write_long(folder, path):
    with open(path, "w", newline="") as f:
        out = _TabWriter(f)
        out.writerow(["sample", "locus", "allele", "length", "depth", "status"] +
                     (["quality", "name"] if folder.model else []))
        for g in folder.genotypes:
            kept = folder.confident(g) or g.status != "called"
            status = g.status if kept else "low_quality"
            for i, length in enumerate((g.allele1, g.allele2)):
                row = [g.sample, g.locus, i + 1, "NA" if length is None or not kept else length, g.depth, status]
                if folder.model:
                    name = g.names[i] if kept else None
                    row += ["NA" if g.quality is None else f"{g.quality:g}", "NA" if name is None else name]
                out.writerow(row)

"""Reads the pipeline's output folder: the genotypes, stacks, allele counts and demultiplexing
tables the workflow writes, and the simulator's truth when the run has one.

Every table is tab-separated with a fixed header. A missing file, a different header, a short
row or a value that is not a number stops the report with a message naming the file and line,
so that a report is never built from half-read tables.
"""
import os
from dataclasses import dataclass, field

from program_tables import (ALLELE_COUNT_COLUMNS, STACKS_COLUMNS, Rows, TableError, TrueGenotype, genotype_rows,
                            read_truth_genotypes)

STATUSES = ("called", "too_few_reads", "unscored", "no_reads")
FLAGS = ("low_depth", "many_alleles", "unexplained_peaks", "isoalleles", "long_allele")


# A table of the output folder is missing or malformed; the text names the file.
FolderError = TableError


@dataclass(frozen=True)
class Genotype:
    locus: str
    sample: str
    allele1: int | None
    allele2: int | None
    depth: int
    stack: str
    status: str
    quality: float | None = None
    flags: tuple[str, ...] = ()
    sequences: tuple[str | None, str | None] = (None, None)
    names: tuple[str | None, str | None] = (None, None)

    def label(self, i):
        """Allele i (0 or 1) as shown: its length, and its name where it differs."""
        length, name = (self.allele1, self.allele2)[i], self.names[i]
        return f"{length}" if name is None or name == str(length) else f"{length} ({name})"


@dataclass(frozen=True)
class Stack:
    stack: str
    locus: str | None
    share: float
    reads: int
    motif: str
    left_flank: str
    right_flank: str
    note: str


@dataclass(frozen=True)
class AlleleCount:
    locus: str
    sample: str
    stack: str
    length: int
    reads: int


@dataclass(frozen=True)
class DemuxCount:
    run: str
    sample: str
    locus: str
    pairs: int


@dataclass(frozen=True)
class InputRecords:
    run: str
    file: str
    records: int
    damaged: int
    unmated: int


@dataclass(frozen=True)
class ProgramWarning:
    log: str
    count: int
    text: str


@dataclass
class OutFolder:
    path: str
    genotypes: list[Genotype]
    stacks: list[Stack]
    allele_counts: list[AlleleCount]
    demux: list[DemuxCount]
    truth: list[TrueGenotype] | None
    loci: list[str] = field(default_factory=list)
    samples: list[str] = field(default_factory=list)
    inputs: list[InputRecords] = field(default_factory=list)
    warnings: list[ProgramWarning] = field(default_factory=list)
    model: bool = False           # genotypes.tsv has the model's columns
    min_quality: float = 20       # calls below it are left out of the exports
    export_alleles: str = "lengths"

    def confident(self, g):
        """A call that the exports keep: called, and at min_quality or more where it has a quality."""
        return g.status == "called" and (g.quality is None or g.quality >= self.min_quality)


def _optional(text):
    return None if text == "NA" else text


def read_genotypes(path):
    rows = genotype_rows(path)
    result = []
    for r in rows:
        if r["status"] not in STATUSES:
            raise FolderError(f"{path} line {rows.line}: status {r['status']!r} is not one of "
                              f"{', '.join(STATUSES)}")
        a1, a2 = rows.allele(r["allele1"], "allele1"), rows.allele(r["allele2"], "allele2")
        if (r["status"] == "called") != (a1 is not None and a2 is not None):
            raise FolderError(f"{path} line {rows.line}: status {r['status']} with alleles "
                              f"{r['allele1']} {r['allele2']}")
        extra = {}
        if "quality" in r:
            extra["quality"] = rows.quality(r["quality"])
            flags = () if r["flags"] in ("NA", ".", "") else tuple(r["flags"].split(","))
            unknown = [f for f in flags if f not in FLAGS]
            if unknown:
                raise FolderError(f"{path} line {rows.line}: flag {unknown[0]!r} is not one of {', '.join(FLAGS)}")
            extra.update(flags=flags, sequences=(_optional(r["sequence1"]), _optional(r["sequence2"])),
                         names=(_optional(r["allele1_name"]), _optional(r["allele2_name"])))
        result.append(Genotype(r["locus"], r["sample"], a1, a2, rows.integer(r["depth"], "depth"),
                               r["stack"], r["status"], **extra))
    return result


def read_stacks(path):
    rows = Rows(path, STACKS_COLUMNS)
    return [Stack(r["stack"], None if r["locus"] == "NA" else r["locus"], rows.share(r["share"]),
                  rows.integer(r["reads"], "reads"), r["motif"], r["left_flank"], r["right_flank"], r["note"])
            for r in rows]


def read_allele_counts(path):
    rows = Rows(path, ALLELE_COUNT_COLUMNS)
    return [AlleleCount(r["locus"], r["sample"], r["stack"], rows.integer(r["length"], "length"),
                        rows.integer(r["reads"], "reads")) for r in rows]


def read_demux(path):
    rows = Rows(path, ("run", "sample", "locus", "pairs"))
    return [DemuxCount(r["run"], r["sample"], r["locus"], rows.integer(r["pairs"], "pairs")) for r in rows]


def read_inputs(path):
    rows = Rows(path, ("run", "file", "records", "damaged", "unmated"))
    return [InputRecords(r["run"], r["file"], rows.integer(r["records"], "records"),
                         rows.integer(r["damaged"], "damaged"), rows.integer(r["unmated"], "unmated")) for r in rows]


def read_warnings(path):
    rows = Rows(path, ("log", "count", "warning"))
    return [ProgramWarning(r["log"], rows.integer(r["count"], "count"), r["warning"]) for r in rows]


def _has_model_columns(path):
    with open(path, encoding="utf-8") as f:
        return "quality" in f.readline().rstrip("\r\n").split("\t")


def _in_order(names):
    return list(dict.fromkeys(names))


def read_out_folder(path, min_quality=20, export_alleles="lengths"):
    """Loads every table of the folder; the truth only when OUT/truth/genotypes.tsv exists."""
    def table(name):
        return os.path.join(path, name)

    genotypes = read_genotypes(table("genotypes.tsv"))
    truth_path = table(os.path.join("truth", "genotypes.tsv"))
    folder = OutFolder(
        path=path,
        genotypes=genotypes,
        stacks=read_stacks(table("stacks.tsv")),
        allele_counts=read_allele_counts(table("allele_counts.tsv")),
        demux=read_demux(table("demux_summary.tsv")),
        truth=read_truth_genotypes(truth_path) if os.path.exists(truth_path) else None,
        loci=_in_order(g.locus for g in genotypes),
        samples=_in_order(g.sample for g in genotypes),
        # The records read per input file and the programs' warnings, where the workflow wrote them.
        inputs=read_inputs(table("demux_inputs.tsv")) if os.path.exists(table("demux_inputs.tsv")) else [],
        warnings=read_warnings(table("program_warnings.tsv")) if os.path.exists(table("program_warnings.tsv"))
        else [],
        model=any(g.quality is not None for g in genotypes) or _has_model_columns(table("genotypes.tsv")),
        min_quality=min_quality, export_alleles=export_alleles)
    seen = set()
    for g in genotypes:
        if (g.locus, g.sample) in seen:
            raise FolderError(f"{table('genotypes.tsv')}: locus {g.locus} and sample {g.sample} appear twice")
        seen.add((g.locus, g.sample))
    return folder

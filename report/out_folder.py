"""Reads the pipeline's output folder: the genotypes, stacks, allele counts and demultiplexing
tables the workflow writes, and the simulator's truth when the run has one.

Every table is tab-separated with a fixed header. A missing file, a different header, a short
row or a value that is not a number stops the report with a message naming the file and line,
so that a report is never built from half-read tables.
"""
import gzip
import os
from dataclasses import dataclass, field

STATUSES = ("called", "too_few_reads", "unscored", "no_reads")


class FolderError(Exception):
    """A table of the output folder is missing or malformed; the text names the file."""


@dataclass(frozen=True)
class Genotype:
    locus: str
    sample: str
    allele1: int | None
    allele2: int | None
    depth: int
    stack: str
    status: str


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


@dataclass(frozen=True)
class TrueGenotype:
    locus: str
    sample: str
    allele1: int
    allele2: int
    pairs: int | None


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


class _Rows:
    """Iterates the data rows of one table as dicts, checking the header and the row width."""

    def __init__(self, path, header, optional=()):
        self.path = path
        self.header = header
        self.optional = optional
        self.line = 1

    def __iter__(self):
        opener = gzip.open if self.path.endswith(".gz") else open
        try:
            with opener(self.path, "rt", newline="") as f:
                columns = f.readline().rstrip("\r\n").split("\t")
                wanted = list(self.header)
                if columns != wanted and columns != wanted + list(self.optional):
                    raise FolderError(f"{self.path}: header is {_show(columns)}, expected {_show(wanted)}")
                for text in f:
                    self.line += 1
                    text = text.rstrip("\r\n")
                    if not text:
                        continue
                    values = text.split("\t")
                    if len(values) != len(columns):
                        raise FolderError(f"{self.path} line {self.line}: {len(values)} columns, "
                                          f"expected {len(columns)}")
                    yield dict(zip(columns, values))
        except OSError as e:
            raise FolderError(f"cannot read {self.path}: {e.strerror or e}") from e
        except (EOFError, UnicodeDecodeError, gzip.BadGzipFile) as e:
            raise FolderError(f"cannot read {self.path}: {e}") from e

    def integer(self, text, column):
        try:
            value = int(text)
        except ValueError:
            value = -1
        if value < 0:
            raise FolderError(f"{self.path} line {self.line}: {column} is {text!r}, not a count")
        return value

    def share(self, text):
        try:
            value = float(text)
        except ValueError:
            value = -1.0
        if not 0.0 <= value <= 1.0:
            raise FolderError(f"{self.path} line {self.line}: share is {text!r}, not between 0 and 1")
        return value

    def allele(self, text, column):
        return None if text == "NA" else self.integer(text, column)


def _show(columns):
    return "\t".join(columns).replace("\t", " | ")


def read_genotypes(path):
    rows = _Rows(path, ("locus", "sample", "allele1", "allele2", "depth", "stack", "status"))
    result = []
    for r in rows:
        if r["status"] not in STATUSES:
            raise FolderError(f"{path} line {rows.line}: status {r['status']!r} is not one of "
                              f"{', '.join(STATUSES)}")
        a1, a2 = rows.allele(r["allele1"], "allele1"), rows.allele(r["allele2"], "allele2")
        if (r["status"] == "called") != (a1 is not None and a2 is not None):
            raise FolderError(f"{path} line {rows.line}: status {r['status']} with alleles "
                              f"{r['allele1']} {r['allele2']}")
        result.append(Genotype(r["locus"], r["sample"], a1, a2, rows.integer(r["depth"], "depth"),
                               r["stack"], r["status"]))
    return result


def read_stacks(path):
    rows = _Rows(path, ("stack", "locus", "share", "reads", "motif", "left_flank", "right_flank", "note"))
    return [Stack(r["stack"], None if r["locus"] == "NA" else r["locus"], rows.share(r["share"]),
                  rows.integer(r["reads"], "reads"), r["motif"], r["left_flank"], r["right_flank"], r["note"])
            for r in rows]


def read_allele_counts(path):
    rows = _Rows(path, ("locus", "sample", "stack", "length", "reads"))
    return [AlleleCount(r["locus"], r["sample"], r["stack"], rows.integer(r["length"], "length"),
                        rows.integer(r["reads"], "reads")) for r in rows]


def read_demux(path):
    rows = _Rows(path, ("run", "sample", "locus", "pairs"))
    return [DemuxCount(r["run"], r["sample"], r["locus"], rows.integer(r["pairs"], "pairs")) for r in rows]


def read_inputs(path):
    rows = _Rows(path, ("run", "file", "records", "damaged", "unmated"))
    return [InputRecords(r["run"], r["file"], rows.integer(r["records"], "records"),
                         rows.integer(r["damaged"], "damaged"), rows.integer(r["unmated"], "unmated")) for r in rows]


def read_warnings(path):
    rows = _Rows(path, ("log", "count", "warning"))
    return [ProgramWarning(r["log"], rows.integer(r["count"], "count"), r["warning"]) for r in rows]


def read_truth(path):
    rows = _Rows(path, ("locus", "sample", "allele1", "allele2"), optional=("pairs",))
    return [TrueGenotype(r["locus"], r["sample"], rows.integer(r["allele1"], "allele1"),
                         rows.integer(r["allele2"], "allele2"),
                         rows.integer(r["pairs"], "pairs") if "pairs" in r else None) for r in rows]


def _in_order(names):
    return list(dict.fromkeys(names))


def read_out_folder(path):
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
        truth=read_truth(truth_path) if os.path.exists(truth_path) else None,
        loci=_in_order(g.locus for g in genotypes),
        samples=_in_order(g.sample for g in genotypes),
        # The records read per input file and the programs' warnings, where the workflow wrote them.
        inputs=read_inputs(table("demux_inputs.tsv")) if os.path.exists(table("demux_inputs.tsv")) else [],
        warnings=read_warnings(table("program_warnings.tsv")) if os.path.exists(table("program_warnings.tsv"))
        else [])
    seen = set()
    for g in genotypes:
        if (g.locus, g.sample) in seen:
            raise FolderError(f"{table('genotypes.tsv')}: locus {g.locus} and sample {g.sample} appear twice")
        seen.add((g.locus, g.sample))
    return folder

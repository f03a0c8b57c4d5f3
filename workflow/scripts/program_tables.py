"""The tables the programs write, as typed rows: Tandora's Depth.txt, Genotype.txt, origins table,
Calls.tsv, Loci.tsv and Lengths.tsv (the header of each, seqStat.txt's too, in tandora_header),
Sortaplex's Assigned_Summary.txt and the simulator's truth (truth/loci.tsv, genotypes.tsv,
genotype_details.tsv, pairs.tsv). Rows, the checked reader under them, also reads the workflow's
own tables (report/out_folder.py).

A table is tab-separated with a header line; it may be gzip-compressed (known by its first bytes,
whatever its name). A missing or unreadable file, another header, a row of another width or a
value that is not a number raises TableError, whose text names the file and the line, so that
nothing is computed from half-read tables.
"""
import gzip
import os
import re
from dataclasses import dataclass, field
from typing import NamedTuple

GZIP_MAGIC = b"\x1f\x8b"
NOT_UPPER = re.compile(r"[^A-Z]")


class TableError(Exception):
    """A table is missing or malformed; the text names the file (and the line)."""


def existing(path):
    """path, or path.gz where only that exists (the simulator compresses some of its truth)."""
    return path + ".gz" if not os.path.exists(path) and os.path.exists(path + ".gz") else path


def _open(path):
    with open(path, "rb") as f:
        packed = f.read(2) == GZIP_MAGIC
    if packed:
        return gzip.open(path, "rt", encoding="utf-8", newline="")
    return open(path, encoding="utf-8", newline="")


def _show(columns):
    return " | ".join(columns)


class Rows:
    """The data rows of one table as dicts, the header and each row's width checked; blank lines
    are skipped. The header is `header`, `header` followed by all of `optional`, or one of `older`; with
    more=True any further columns may follow (Depth.txt's samples). `line` is the line of the row
    last given, for the converters' messages. `kind` names the table in the messages of its rows
    ("not KIND row: ...") where its file may have any name."""

    def __init__(self, path, header, optional=(), more=False, older=(), kind=None):
        self.path = path
        self.header = tuple(header)
        self.optional = tuple(optional)
        self.older = tuple(tuple(h) for h in older)  # other headers still read
        self.more = more
        self.what = f"not {kind} row: " if kind else ""
        self.columns = ()
        self.line = 1

    def _check_header(self, columns):
        wanted = self.header
        if self.more and tuple(columns[:len(wanted)]) == wanted:
            return
        if tuple(columns) not in (wanted, wanted + self.optional) + self.older:
            raise TableError(f"{self.path}: header is {_show(columns)}, expected {_show(wanted)}")

    def lists(self):
        """The rows as lists of their values, in the order of self.columns."""
        self.line = 1
        try:
            with _open(self.path) as f:
                first = f.readline()
                if not first:
                    raise TableError(f"{self.path}: empty, expected the header {_show(self.header)}")
                self.columns = tuple(first.rstrip("\r\n").split("\t"))
                self._check_header(self.columns)
                width = len(self.columns)
                for text in f:
                    self.line += 1
                    text = text.rstrip("\r\n")
                    if not text:
                        continue
                    values = text.split("\t")
                    if len(values) != width:
                        self.fail(f"{len(values)} columns, expected {width}")
                    yield values
        except OSError as e:
            raise TableError(f"cannot read {self.path}: {e.strerror or e}") from e
        except (EOFError, UnicodeDecodeError, gzip.BadGzipFile) as e:
            raise TableError(f"cannot read {self.path}: {e}") from e

    def __iter__(self):
        for values in self.lists():
            yield dict(zip(self.columns, values))

    def fail(self, text):
        raise TableError(f"{self.path} line {self.line}: {self.what}{text}")

    def integer(self, text, column):
        """A count: a whole number of at least 0."""
        try:
            value = int(text)
        except ValueError:
            value = -1
        if value < 0:
            self.fail(f"{column} is {text!r}, not a count")
        return value

    def share(self, text):
        try:
            value = float(text)
        except ValueError:
            value = -1.0
        if not 0.0 <= value <= 1.0:
            self.fail(f"share is {text!r}, not between 0 and 1")
        return value

    def quality(self, text):
        """A quality of at least 0, None for NA."""
        if text == "NA":
            return None
        try:
            value = float(text)
        except ValueError:
            value = -1.0
        if not value >= 0.0:
            self.fail(f"quality is {text!r}, not a number of at least 0")
        return value

    def allele(self, text, column):
        """A length, None for NA."""
        return None if text == "NA" else self.integer(text, column)


def _named(text):
    """Tandora's "." for a name it has not: None."""
    return None if text == "." else text


# The workflow's genotypes.tsv (name_stacks.py writes it; the report and the closing summary read it).
GENOTYPE_COLUMNS = ("locus", "sample", "allele1", "allele2", "depth", "stack", "status")
# Written when the calls come from the model: its quality and flags, each allele's sequence and name.
MODEL_COLUMNS = ("quality", "flags", "sequence1", "sequence2", "allele1_name", "allele2_name")


# The workflow's stacks.tsv and allele_counts.tsv (name_stacks.py writes them).
STACKS_COLUMNS = ("stack", "locus", "share", "reads", "motif", "left_flank", "right_flank", "note")
ALLELE_COUNT_COLUMNS = ("locus", "sample", "stack", "length", "reads")


def genotype_rows(path):
    return Rows(path, GENOTYPE_COLUMNS, optional=MODEL_COLUMNS)


# Tandora.

@dataclass(frozen=True)
class DepthRow:
    """One stack and repeat length of Depth.txt: its reads in all and per sample column."""
    stack: str
    left_flank: str
    motif: str
    right_flank: str
    length: int
    reads: int
    sample_reads: tuple[int, ...]


@dataclass(frozen=True)
class Depth:
    samples: tuple[str, ...]
    rows: list[DepthRow]

    def stack_flanks(self):
        """stack -> (left flank, right flank, reads over all lengths), stacks in file order."""
        flanks = {}
        for r in self.rows:
            left, right, reads = flanks.get(r.stack, (r.left_flank, r.right_flank, 0))
            flanks[r.stack] = (left, right, reads + r.reads)
        return flanks


DEPTH_COLUMNS = ("stack_id", "motif", "Repeats", "total_counts")


def read_depth(path):
    rows = Rows(path, DEPTH_COLUMNS, more=True)
    result = []
    for values in rows.lists():
        left, opening, rest = values[1].partition("(")
        motif, closing, right = rest.rpartition(")")
        if not opening or not closing:
            rows.fail(f"motif is {values[1]!r}, not left_flank(motif)right_flank")
        result.append(DepthRow(values[0], left, motif, right, rows.integer(values[2], "Repeats"),
                               rows.integer(values[3], "total_counts"),
                               tuple(rows.integer(v, name) for v, name in zip(values[4:], rows.columns[4:]))))
    return Depth(tuple(rows.columns[len(DEPTH_COLUMNS):]), result)


@dataclass(frozen=True)
class StackCall:
    """A Genotype.txt row: two lengths, 0 and 0 for too few reads, None and None for Unscored."""
    stack: str
    sample: str
    allele1: int | None
    allele2: int | None

    @property
    def unscored(self):
        return self.allele1 is None

    @property
    def too_few_reads(self):
        return self.allele1 == 0 and self.allele2 == 0

    @property
    def made(self):
        """Two lengths were called."""
        return not self.unscored and self.allele1 != 0

    def texts(self):
        """The alleles as Tandora wrote them."""
        return ("Unscored", "Unscored") if self.unscored else (str(self.allele1), str(self.allele2))


STACK_CALL_COLUMNS = ("stack", "samples", "allel1", "allele2")


def read_stack_calls(path):
    rows = Rows(path, STACK_CALL_COLUMNS)
    result = []
    for stack, sample, a1, a2 in rows.lists():
        if (a1 == "Unscored") != (a2 == "Unscored"):
            rows.fail(f"alleles {a1} and {a2}: Unscored on one side only")
        unscored = a1 == "Unscored"
        result.append(StackCall(stack, sample, None if unscored else rows.integer(a1, "allel1"),
                                None if unscored else rows.integer(a2, "allele2")))
    return result


@dataclass(frozen=True)
class ModelCall:
    """A Calls.tsv row (Tandora --model). sequence1/2 are shown as Tandora writes them (the region
    between the anchors in upper case); locus is the primer table's name, None without --primers."""
    stack: str
    sample: str
    allele1: int
    allele2: int
    reads1: int
    reads2: int
    depth: int
    quality: int
    call: str
    flags: tuple[str, ...]
    sequence1: str
    sequence2: str
    locus: str | None

    def regions(self):
        """Each allele's region between the anchors: the upper-case part of its shown sequence,
        "" where it shows none."""
        return tuple(NOT_UPPER.sub("", shown) for shown in (self.sequence1, self.sequence2))


CALLS_COLUMNS = ("stack", "sample", "allele1", "allele2", "reads1", "reads2", "depth", "quality", "call", "flags",
                 "sequence1", "sequence2")
CALLS_NAMING = ("locus",)


def read_model_calls(path):
    rows = Rows(path, CALLS_COLUMNS, optional=CALLS_NAMING)
    result = []
    for r in rows:
        counts = [rows.integer(r[c], c) for c in ("allele1", "allele2", "reads1", "reads2", "depth", "quality")]
        flags = () if r["flags"] == "." else tuple(r["flags"].split(","))
        result.append(ModelCall(r["stack"], r["sample"], *counts, r["call"], flags, r["sequence1"], r["sequence2"],
                                _named(r.get("locus", "."))))
    return result


@dataclass(frozen=True)
class ModelLocus:
    """A Loci.tsv row (Tandora --model): a locus as the model sees it, called under its first
    stack's number. locus and product name it by the primer table (--primers): product "locus"
    for the locus's own product, "second_product_of:NAME" for another product of its primers."""
    stack: str
    stacks: tuple[str, ...]
    motif: str
    left_flank: str
    right_flank: str
    reads: int
    locus: str | None = None
    product: str | None = None
    measured_between: str = "anchors"  # "primers": its alleles are amplicon lengths
    line: int = field(default=0, compare=False)  # the row's line, for the callers' messages


LOCI_COLUMNS = ("stack", "stacks", "motif", "left_flank", "right_flank", "reads", "minus_one", "minus_two",
                "plus_one", "background", "balance", "concentration")
LOCI_NAMING = ("unit", "stutter_spread", "locus", "product", "censored_reads", "short_products", "other_products",
               "measured_between")
SECOND_PRODUCT = "second_product_of:"


def read_model_loci(path, columns_read=False):
    """The loci of Loci.tsv. With columns_read, the header need only begin with the columns up
    to reads, any others following (as the naming step has always taken it); the naming columns
    are read where they are there."""
    # Tables of Tandora before the measured_between column: a named locus was measured between
    # the primers.
    if columns_read:
        rows = Rows(path, LOCI_COLUMNS[:LOCI_COLUMNS.index("reads") + 1], more=True)
    else:
        rows = Rows(path, LOCI_COLUMNS, optional=LOCI_NAMING, older=(LOCI_COLUMNS + LOCI_NAMING[:-1],))
    result = []
    for r in rows:
        if not r["stacks"]:
            rows.fail("no stacks")
        product = _named(r.get("product", "."))
        measured = r.get("measured_between", "primers" if product else "anchors")
        if measured not in ("primers", "anchors"):
            rows.fail(f"measured_between is {measured!r}, not primers or anchors")
        result.append(ModelLocus(r["stack"], tuple(r["stacks"].split(",")), r["motif"], r["left_flank"],
                                 r["right_flank"], rows.integer(r["reads"], "reads"),
                                 _named(r.get("locus", ".")), product, measured, rows.line))
    return result


@dataclass(frozen=True)
class LengthRow:
    """A Lengths.tsv row (Tandora --model): a sample's reads at one length of a locus, those its
    calls were made from; locus is the primer table's name, None without --primers."""
    stack: str
    locus: str | None
    sample: str
    length: int
    reads: int
    line: int = field(default=0, compare=False)


LENGTH_COLUMNS = ("stack", "locus", "sample", "length", "reads")


def read_lengths(path):
    rows = Rows(path, LENGTH_COLUMNS)
    return [LengthRow(stack, _named(locus), sample, rows.integer(length, "length"), rows.integer(reads, "reads"),
                      rows.line)
            for stack, locus, sample, length, reads in rows.lists()]


@dataclass(frozen=True)
class OriginRow:
    """A row of Tandora's origins table (--origins FILE): the reads of a stack from one origin
    (the label its sample list gives the files)."""
    stack: str
    origin: str
    reads: int
    line: int = field(default=0, compare=False)


ORIGIN_COLUMNS = ("stack", "origin", "reads")


def read_origins(path):
    rows = Rows(path, ORIGIN_COLUMNS, kind="an origins table")
    return [OriginRow(stack, origin, rows.integer(reads, "reads"), rows.line) for stack, origin, reads in rows.lists()]


# seqStat.txt: a sample's distinct reads, one per line with its count per sample column, each
# column ended by a tab (the last one's too). A run's reads are too many to hold as rows: the
# naming step reads it as it goes.
SEQSTAT_COLUMNS = ("ID", "SEQ")

TANDORA_COLUMNS = {"seqStat.txt": SEQSTAT_COLUMNS, "Depth.txt": DEPTH_COLUMNS, "Genotype.txt": STACK_CALL_COLUMNS,
                   "origins.tsv": ORIGIN_COLUMNS, "Calls.tsv": CALLS_COLUMNS + CALLS_NAMING,
                   "Loci.tsv": LOCI_COLUMNS + LOCI_NAMING, "Lengths.tsv": LENGTH_COLUMNS}
PER_SAMPLE = ("seqStat.txt", "Depth.txt")  # tables with a column per sample after their own


def tandora_header(name, samples):
    """The header line, newline included, that Tandora writes table `name` with in a run over
    `samples`."""
    columns = TANDORA_COLUMNS[name] + (tuple(samples) if name in PER_SAMPLE else ())
    return "\t".join(columns) + ("\t" if name == "seqStat.txt" else "") + "\n"


# Sortaplex.

class AssignedPair(NamedTuple):
    """An Assigned_Summary.txt row; sample and locus are empty where the pair has none."""
    pair: str
    forward: str
    reverse: str
    sample: str
    locus: str

    @property
    def name(self):
        """The pair's read name without the FASTQ '@'."""
        return self.pair[1:] if self.pair.startswith("@") else self.pair


SUMMARY_TOTALS = "total PE reads:"


def assigned_pairs(path):
    """The pairs of Sortaplex's Assigned_Summary.txt, one by one (a run has millions). The file
    has no header; its totals lines (one per Sortaplex call whose summaries were joined) are
    skipped."""
    make = tuple.__new__  # a row per pair: the plain tuple constructor, without the named one's call
    number = 0
    try:
        with _open(path) as f:
            for text in f:
                number += 1
                if text.startswith(SUMMARY_TOTALS):
                    continue
                fields = text.rstrip("\r\n").split("\t")
                if len(fields) != 5:
                    raise TableError(f"{path} line {number}: {len(fields)} columns, expected 5")
                yield make(AssignedPair, fields)
    except OSError as e:
        raise TableError(f"cannot read {path}: {e.strerror or e}") from e
    except (EOFError, UnicodeDecodeError, gzip.BadGzipFile) as e:
        raise TableError(f"cannot read {path}: {e}") from e


# The simulator's truth, in SIM_DIR/truth/.

@dataclass(frozen=True)
class TruthLocus:
    """A truth/loci.tsv row; allele_bases are the region lengths of its alleles, amplicon_bases
    their lengths between the primers' outer ends where the simulator writes them."""
    locus: str
    motif: str
    unit: str
    forward_primer: str
    reverse_primer: str
    left_flank: str
    right_flank: str
    allele_bases: str
    amplicon_bases: str | None

    @property
    def amplicon_extra(self):
        """What an amplicon has beside the region: the primers and the flanks."""
        return len(self.forward_primer) + len(self.left_flank) + len(self.right_flank) + len(self.reverse_primer)

    def amplicon_lengths(self):
        """The alleles' amplicon lengths, comma-separated as allele_bases."""
        if self.amplicon_bases is not None:
            return self.amplicon_bases
        return ",".join(str(int(a) + self.amplicon_extra) for a in self.allele_bases.split(","))


TRUTH_LOCUS_COLUMNS = ("locus", "motif", "unit", "forward_primer", "reverse_primer", "left_flank", "right_flank",
                       "allele_bases", "allele_frequencies", "stutter")


def read_truth_loci(path):
    rows = Rows(path, TRUTH_LOCUS_COLUMNS, more=True)
    result = []
    for r in rows:
        for allele in r["allele_bases"].split(","):
            rows.integer(allele, "allele_bases")
        result.append(TruthLocus(r["locus"], r["motif"], r["unit"], r["forward_primer"], r["reverse_primer"],
                                 r["left_flank"], r["right_flank"], r["allele_bases"], r.get("amplicon_bases")))
    return result


@dataclass(frozen=True)
class TrueGenotype:
    """A truth genotype (truth/genotypes.tsv, or genotype_details.tsv with amplicon1/2): the
    region lengths, the pairs simulated, the amplicon lengths where the table has them."""
    locus: str
    sample: str
    allele1: int
    allele2: int
    pairs: int | None
    amplicon1: int | None = None
    amplicon2: int | None = None


def read_truth_genotypes(path):
    """truth/genotypes.tsv (pairs may be missing from the workflow's copies of old runs) or
    truth/genotype_details.tsv, whose further columns are read as far as they are needed."""
    header = ("locus", "sample", "allele1", "allele2")
    if os.path.basename(path).startswith("genotype_details"):
        rows = Rows(path, header + ("pairs", "amplicon1", "amplicon2"), more=True)
    else:
        rows = Rows(path, header, optional=("pairs",))
    return [TrueGenotype(r["locus"], r["sample"], rows.integer(r["allele1"], "allele1"),
                         rows.integer(r["allele2"], "allele2"),
                         rows.integer(r["pairs"], "pairs") if "pairs" in r else None,
                         *((rows.integer(r["amplicon1"], "amplicon1"), rows.integer(r["amplicon2"], "amplicon2"))
                           if "amplicon1" in r else ()))
            for r in rows]


def truth_amplicon_genotypes(sim_dir, loci):
    """The truth genotypes in amplicon lengths, as Tandora measures alleles between the primers
    (--primers): amplicon1/2 of truth/genotype_details.tsv where the simulator wrote it, else each
    region length with the locus's primers and flanks added (loci: the run's TruthLocus list).
    Each genotype's two lengths in ascending order."""
    details = os.path.join(sim_dir, "truth", "genotype_details.tsv")
    if os.path.exists(details):
        return [TrueGenotype(g.locus, g.sample, *sorted((g.amplicon1, g.amplicon2)), g.pairs)
                for g in read_truth_genotypes(details)]
    extra = {locus.locus: locus.amplicon_extra for locus in loci}
    result = []
    for g in read_truth_genotypes(os.path.join(sim_dir, "truth", "genotypes.tsv")):
        if g.locus not in extra:
            raise TableError(f"{sim_dir}/truth/genotypes.tsv: locus {g.locus} is not in truth/loci.tsv")
        result.append(TrueGenotype(g.locus, g.sample, *sorted((g.allele1 + extra[g.locus], g.allele2 + extra[g.locus])),
                                   g.pairs))
    return result


class TruePair(NamedTuple):
    """A truth/pairs.tsv row: where the simulator made the pair from (kind "ssr", "dimer",
    "offtarget") and the edits it put into each index read."""
    pair: str
    locus: str
    sample: str
    kind: str
    forward_index_edits: int
    reverse_index_edits: int


def true_pairs(path):
    """The pairs of truth/pairs.tsv (or .gz, through existing()), one by one."""
    rows = Rows(path, ("pair", "locus", "sample", "orientation", "kind", "repeat_bases", "forward_index_edits",
                       "reverse_index_edits"), more=True)
    for values in rows.lists():
        yield TruePair(values[0], values[1], values[2], values[4], rows.integer(values[6], "forward_index_edits"),
                       rows.integer(values[7], "reverse_index_edits"))

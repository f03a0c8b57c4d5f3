#!/usr/bin/env python3
"""Reads and checks a project configuration (YAML) for the genotyping workflow.

    project.py CONFIG [--accurate | --ratio-rules]

checks CONFIG and prints a one-line summary; on a fault it prints one message naming the
configuration file, the run and the file concerned (and the line), and ends with status 1. The
workflow loads the same configuration through load().

A run is one of three kinds: a raw run (r1, r2 and the index and sample tables: Sortaplex assigns
samples and loci), a folder of per-sample files as a sequencer's software names them
(fastq_folder) or a sample sheet (sample_sheet); the reads of the last two are split by locus
with Sortaplex --sample, one call per file.
"""
import hashlib
import os
import re
import sys

import yaml

from tables import (TableError, index_entries, leftover_tokens, located_triples, name_fault, shown, triples,
                    unique)

RAW_FILES = ("r1", "r2", "forward_index", "reverse_index", "samples", "primers")
SOURCES = ("fastq_folder", "sample_sheet")
RUN_KEYS = RAW_FILES + SOURCES + ("sortaplex",)
# Option name: (program flag or None for the workflow's own, type, least value, greatest value). The
# programs replace an out-of-range value by their default without a word, so the ranges are
# checked here.
SORTAPLEX_OPTIONS = {"similarity": ("-s", float, 0, 1), "gap": ("-g", int, 0, None),
                     "index_errors": ("--index-errors", int, 0, None),
                     "primer_errors": ("--primer-errors", int, 0, None), "threads": (None, int, 1, None)}
# Runs without indexes take only these; their primers are matched with the accurate mode's tolerance.
PER_SAMPLE_OPTIONS = ("primer_errors", "threads")
PER_SAMPLE_PRIMER_ERRORS = 2
TANDORA_OPTIONS = {"mode": (None, str, None, None), "depth": ("-d", int, 0, None), "similarity": ("-s", float, 0, 1),
                   "gap": ("-g", int, 1, 10), "match": ("-m", int, 1, None), "mismatch": ("-n", int, None, -1),
                   "model": ("--model", bool, None, None), "min_quality": ("--min-quality", int, 0, None),
                   "threads": (None, int, 1, None)}
TOP_KEYS = ("runs", "tandora", "truth", "calls", "min_quality", "allele_registry", "export_alleles", "max_damaged",
            "compress", "pooled_samples")
# calls: model (the default) calls from the model of the reads with every allele's sequence;
# ratio keeps Tandora's count-ratio rules and the programs' own defaults.
CALLS = ("model", "ratio")
# The model's settings unless the project sets them: indexes and primers by nearest match, and a
# low depth threshold since the genotype quality decides (below 5 reads no call reaches 20).
MODEL_SORTAPLEX = {"index_errors": 1, "primer_errors": 2}
MODEL_TANDORA = {"model": True, "depth": 5}
DEFAULT_MIN_QUALITY = 20
EXPORT_ALLELES = ("lengths", "names")
MODES = ("joint", "per-locus")
DEFAULT_MAX_DAMAGED = 0.001
# NAME_S<n>_L<lane>_R<mate>_001.fastq.gz, the lane part optional (files of lanes merged already).
FACILITY_NAME = re.compile(r"(?P<sample>.+?)_S\d+(?:_L(?P<lane>\d+))?_R(?P<mate>[12])_(?P<chunk>\d+)"
                           r"\.(?:fastq|fq)(?:\.gz)?")
# The facility's file of the reads without a sample.
UNDETERMINED = re.compile(r"Undetermined_S0(?:_L\d+)?_R[12]_\d+\.(?:fastq|fq)(?:\.gz)?")
SHEET_HEADER = ["sample", "r1", "r2"]
# Names the workflow gives files or table rows of its own.
RESERVED = "unassigned"
FINGERPRINT_BYTES = 1 << 16


class ProjectError(Exception):
    pass


class StrictLoader(yaml.SafeLoader):
    """YAML as the workflow uses it: mapping keys are the names as written (`01` stays "01", `yes`
    stays "yes"), and a key repeated in one mapping, ignoring case, is refused with both lines, where
    YAML would keep the last one and drop the others without a word."""

    def construct_mapping(self, node, deep=False):
        if not isinstance(node, yaml.MappingNode):
            return super().construct_mapping(node, deep)
        own = sum(1 for key_node, _ in node.value if key_node.tag != "tag:yaml.org,2002:merge")
        self.flatten_mapping(node)
        # Keys merged in from an alias (<<: *defaults) may be given again: those given here win.
        merged = len(node.value) - own
        mapping, lines = {}, {}
        for position, (key_node, value_node) in enumerate(node.value):
            line = key_node.start_mark.line + 1
            if not isinstance(key_node, yaml.ScalarNode):
                raise ProjectError(f"line {line}: a key must be a name, not a list or mapping")
            key = key_node.value
            folded = key.casefold()
            if position < merged:
                mapping[key] = self.construct_object(value_node, deep=deep)
                continue
            if folded in lines:
                first, first_line = lines[folded]
                same = "repeats the key" if first == key else "is, ignoring case, the key"
                raise ProjectError(f"line {line}: key {shown(key)} {same} {shown(first)} of line {first_line}")
            lines[folded] = (key, line)
            mapping[key] = self.construct_object(value_node, deep=deep)
        return mapping


StrictLoader.add_constructor("tag:yaml.org,2002:map", StrictLoader.construct_mapping)


class Run:
    """One run of the project. kind is "raw" or "per-sample"; files holds the paths of a raw run's
    r1, r2 and tables, and the primer table of every run; parts are the per-sample files as (sample,
    r1, r2 or None), one Sortaplex call each."""

    def __init__(self, name, kind, files, sortaplex, parts=(), placed_aside=()):
        self.name = name
        self.kind = kind
        self.files = files
        self.sortaplex = sortaplex
        self.parts = list(parts)
        self.placed_aside = list(placed_aside)
        if kind == "raw":
            self.samples = unique(s for s, _, _ in triples(files["samples"]))
        else:
            self.samples = unique(sample for sample, _, _ in self.parts)
        self.loci = unique(l for l, _, _ in triples(files["primers"]))

    def reads(self):
        """The run's read files, in the order Sortaplex reads them."""
        if self.kind == "raw":
            return [self.files["r1"], self.files["r2"]]
        return [path for _, r1, r2 in self.parts for path in (r1, r2) if path]

    def tables(self):
        return [self.files[k] for k in RAW_FILES[2:] if k in self.files]

    def inputs(self):
        """Every file the run reads: its reads and its tables."""
        return self.reads() + self.tables()

    def sortaplex_arguments(self):
        """Sortaplex's arguments for the run, before -o, --stats and --sample, which
        demultiplex.sh adds."""
        arguments = ["-p", self.files["primers"], "-D"] + option_arguments(self.sortaplex, SORTAPLEX_OPTIONS)
        if self.kind == "raw":
            arguments += ["-f", self.files["forward_index"], "-r", self.files["reverse_index"],
                          "-c", self.files["samples"], "-1", self.files["r1"], "-2", self.files["r2"]]
        return arguments


class Project:
    def __init__(self, path, runs, tandora, truth, settings=None, max_damaged=DEFAULT_MAX_DAMAGED, compress=True):
        self.path = path
        self.runs = runs
        self.tandora = tandora
        self.truth = truth
        self.max_damaged = max_damaged
        self.compress = compress
        settings = settings or {}
        self.calls = settings.get("calls", "model")
        self.min_quality = settings.get("min_quality", DEFAULT_MIN_QUALITY)
        self.allele_registry = settings.get("allele_registry")  # None: the output folder's alleles.tsv
        self.export_alleles = settings.get("export_alleles", "lengths")
        self.pooled_samples = settings.get("pooled_samples", False)  # samples/<sample>.fastq[.gz] too
        self.samples = unique(s for r in runs.values() for s in r.samples)
        self.loci = unique(l for r in runs.values() for l in r.loci)

    def runs_of_sample(self, sample):
        return [r for r in self.runs.values() if sample in r.samples]

    def sortaplex_arguments(self, run):
        return self.runs[run].sortaplex_arguments()

    def tandora_arguments(self):
        return option_arguments(self.tandora, TANDORA_OPTIONS)

    def primer_rows(self, locus=None):
        """The loci of every run's primer table once each, in the order the runs give them (with
        locus, that locus's row): Tandora's primer table in the model's calls, so that alleles are
        measured between the primers. load() has made sure that a locus has one primer pair."""
        rows = {}
        for run in self.runs.values():
            for name, forward, reverse in triples(run.files["primers"]):
                if locus is None or name == locus:
                    rows.setdefault(name, (forward, reverse))
        return [(name, forward, reverse) for name, (forward, reverse) in rows.items()]

    def primer_table(self, folder, locus=None):
        """The path of the primer table Tandora reads (of one locus in per-locus mode)."""
        return os.path.join(folder, "primers.txt" if locus is None else os.path.join("primers", locus + ".txt"))

    def write_primer_tables(self, folder):
        """Writes Tandora's primer tables, the project's and one per locus, when they change."""
        write_if_changed(self.primer_table(folder), "".join(f"{l}\t{f}\t{r}\n" for l, f, r in self.primer_rows()))
        for locus in self.loci:
            os.makedirs(os.path.join(folder, "primers"), exist_ok=True)
            write_if_changed(self.primer_table(folder, locus),
                             "".join(f"{l}\t{f}\t{r}\n" for l, f, r in self.primer_rows(locus)))

    def sample_table(self, run, folder):
        """The sample table of a run: a raw run's own, or for a run of per-sample files the one
        write_sample_tables writes (the samples with two placeholders, as the workflow's steps
        read only the names)."""
        if self.runs[run].kind == "raw":
            return self.runs[run].files["samples"]
        return os.path.join(folder, run + ".samples.txt")

    def write_fingerprints(self, folder):
        """Writes folder/<run>.fingerprint.tsv, the fingerprint of each run's inputs: a workflow
        input, so that inputs replaced by other content are demultiplexed again whatever their
        modification times."""
        for run in self.runs.values():
            write_if_changed(os.path.join(folder, run.name + ".fingerprint.tsv"),
                             "".join(fingerprint(p) for p in run.inputs()))

    def parts_table(self, run, folder):
        """The Sortaplex calls of a run of per-sample files, one "sample r1 r2" line each (r2 empty
        for single-end), tab-separated: a file, as a command line cannot hold those of a large
        plate."""
        return os.path.join(folder, run + ".parts.tsv")

    def write_sample_tables(self, folder):
        """Writes the sample table and the table of calls of every run of per-sample files."""
        for run in self.runs.values():
            if run.kind != "raw":
                write_if_changed(self.sample_table(run.name, folder), "".join(f"{s} - -\n" for s in run.samples))
                write_if_changed(self.parts_table(run.name, folder),
                                 "".join(f"{s}\t{r1}\t{r2 or ''}\n" for s, r1, r2 in run.parts))


def write_if_changed(target, text):
    """Writes text to target unless it holds it already, keeping its time for the workflow."""
    try:
        with open(target, encoding="utf-8", errors="surrogateescape") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        os.makedirs(os.path.dirname(target) or ".", exist_ok=True)
    partial = f"{target}.{os.getpid()}.partial"
    with open(partial, "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write(text)
    os.replace(partial, target)


def fingerprint(path):
    """A line for one input: the file it resolves to, its size, modification time, device and inode,
    and a checksum of its first and last 64 KiB."""
    real = os.path.realpath(path)
    st = os.stat(real)
    digest = hashlib.sha256()
    with open(real, "rb") as f:
        digest.update(f.read(FINGERPRINT_BYTES))
        if st.st_size > FINGERPRINT_BYTES:
            f.seek(max(FINGERPRINT_BYTES, st.st_size - FINGERPRINT_BYTES))
            digest.update(f.read())
    return f"{path}\t{real}\t{st.st_size}\t{st.st_mtime_ns}\t{st.st_dev}\t{st.st_ino}\t{digest.hexdigest()}\n"


def option_arguments(values, known):
    arguments = []
    for key, value in values.items():
        flag, kind = known[key][:2]
        # --primer-errors 0 is Sortaplex's own rule without the option.
        if flag is None or key == "primer_errors" and value == 0:
            continue
        if kind is bool:
            if value:
                arguments.append(flag)
        else:
            arguments += [flag, str(value)]
    return arguments


def check_keys(where, values, known):
    for key in values:
        if key not in known:
            raise ProjectError(f"{where}: unknown key '{key}' (known: {', '.join(known)})")


def check_value(where, key, value, kind, least=None, greatest=None):
    if kind is bool and not isinstance(value, bool) or kind is int and (
            isinstance(value, bool) or not isinstance(value, int)) or kind is float and (
            isinstance(value, bool) or not isinstance(value, (int, float))) or kind is str and (
            not isinstance(value, str)):
        raise ProjectError(f"{where}: option '{key}' must be {kind.__name__}, not {value!r}")
    if least is not None and value < least or greatest is not None and value > greatest:
        allowed = f"{least} to {greatest}" if least is not None and greatest is not None else (
            f"at least {least}" if least is not None else f"at most {greatest}")
        raise ProjectError(f"{where}: option '{key}' is {value}, must be {allowed}")


def check_options(where, values, known):
    if values is None:
        return {}
    if not isinstance(values, dict):
        raise ProjectError(f"{where}: expected a mapping of options")
    checked = {}
    for key, value in values.items():
        if key not in known:
            raise ProjectError(f"{where}: unknown option '{key}' (known: {', '.join(known)})")
        check_value(where, key, value, *known[key][1:])
        checked[key] = value
    return checked


def check_readable(where, what, path):
    if not os.path.isfile(path):
        raise ProjectError(f"{where}: {what} {path} does not exist")
    if not os.access(path, os.R_OK):
        raise ProjectError(f"{where}: {what} {path} cannot be read")


def check_names(where, path, entries, what, row_name=True):
    """Refuses names the workflow cannot carry and names it keeps for itself, with the line; an
    index name (row_name false) is no row of the workflow's tables."""
    for name, line in entries:
        fault = name_fault(name, row_name=row_name)
        if fault is None and row_name and name.casefold() == RESERVED:
            fault = "is the name the workflow gives pairs without one"
        if fault:
            raise ProjectError(f"{where}: {path}, line {line}: {what} {shown(name)} {fault}")


def check_repeats(where, path, entries, message):
    """Refuses a key seen on an earlier line: entries are (key, line, text of the fault)."""
    first = {}
    for key, line, text in entries:
        if key in first:
            raise ProjectError(f"{where}: {path}, line {line}: {text} of line {first[key]} ({message})")
        first[key] = line


def check_complete(where, path, size, entry):
    left, line = leftover_tokens(path, size)
    if left:
        raise ProjectError(f"{where}: {path}, line {line}: incomplete last entry {' '.join(map(shown, left))} "
                           f"({entry})")


def check_sequence(where, path, line, seq, what):
    if not seq or any(c not in "ACGTURYSWKMBDHVNacgturyswkmbdhvn" for c in seq):
        raise ProjectError(f"{where}: {path}, line {line}: {what} {shown(seq)} is not a nucleotide sequence "
                           f"(a column may be missing or out of place, or a header line present)")


def check_primer_table(where, path):
    """The mistakes Sortaplex stops on or warns of in a primer table, each refused with its line."""
    check_complete(where, path, 3, "a locus is a name, a forward and a reverse primer")
    loci = located_triples(path)
    if not loci:
        raise ProjectError(f"{where}: primers file {path} names no locus")
    check_names(where, path, [(l, line) for l, _, _, line in loci], "locus name")
    for locus, forward, reverse, line in loci:
        check_sequence(where, path, line, forward, f"forward primer of locus {shown(locus)}")
        check_sequence(where, path, line, reverse, f"reverse primer of locus {shown(locus)}")
    check_repeats(where, path, [(l.casefold(), line, f"locus {shown(l)} repeats the locus name")
                                for l, _, _, line in loci], "both would write into one folder")
    check_repeats(where, path, [((f.upper(), r.upper()), line, f"locus {shown(l)} has the primers")
                                for l, f, r, line in loci], "its reads would go to the first")


def check_index_table(where, path):
    check_complete(where, path, 2, "an index is a name and a sequence")
    entries = index_entries(path)
    check_names(where, path, [(n, line) for n, _, line in entries], "index name", row_name=False)
    for name, seq, line in entries:
        check_sequence(where, path, line, seq, f"sequence of index {shown(name)}")
    check_repeats(where, path, [(n, line, f"index {shown(n)} repeats the index name") for n, _, line in entries],
                  "one name, two sequences")
    check_repeats(where, path, [(s.upper(), line, f"index {shown(n)} has the sequence") for n, s, line in entries],
                  "its pairs cannot be told apart")
    return {n for n, _, _ in entries}


def check_raw_tables(where, files):
    for key in RAW_FILES:
        check_readable(where, f"{key} file", files[key])
    try:
        forward = check_index_table(where, files["forward_index"])
        reverse = check_index_table(where, files["reverse_index"])
        path = files["samples"]
        check_complete(where, path, 3, "a sample is a name, a forward and a reverse index name")
        samples = located_triples(path)
        if not samples:
            raise ProjectError(f"{where}: samples file {path} names no sample")
        check_names(where, path, [(s, line) for s, _, _, line in samples], "sample name")
        for sample, f, r, line in samples:
            for name, table, side in ((f, forward, "forward"), (r, reverse, "reverse")):
                if name not in table:
                    raise ProjectError(f"{where}: samples file {path}, line {line}: sample {sample} names {side} "
                                       f"index {name}, which {files[side + '_index']} does not hold")
        check_repeats(where, path, [((f, r), line, f"sample {shown(s)} has the index pair")
                                    for s, f, r, line in samples], "the first sample would take all its pairs")
        check_repeats(where, path, [(s.casefold(), line, f"sample {shown(s)} repeats the sample name")
                                    for s, _, _, line in samples], "two index pairs would share its files")
        check_primer_table(where, files["primers"])
    except OSError as e:
        raise ProjectError(f"{where}: cannot read {e.filename}: {e.strerror}")
    except TableError as e:
        raise ProjectError(f"{where}: {e}")


def folder_parts(where, folder):
    """The per-sample files of a facility's folder as (sample, r1, r2 or None), the lanes of a
    sample in lane order; and the files of the reads without a sample, which are left aside."""
    if not os.path.isdir(folder):
        raise ProjectError(f"{where}: fastq_folder {folder} is not a folder")
    lanes, aside = {}, []
    try:
        names = sorted(os.listdir(folder))
    except OSError as e:
        raise ProjectError(f"{where}: cannot list fastq_folder {folder}: {e.strerror}")
    for name in names:
        path = os.path.join(folder, name)
        if UNDETERMINED.fullmatch(name):
            aside.append(path)
            continue
        match = FACILITY_NAME.fullmatch(name)
        if not match or not os.path.isfile(path):
            raise ProjectError(f"{where}: fastq_folder {folder}: cannot place {shown(name)}: not a file named "
                               f"NAME_S<n>_L<lane>_R1_001.fastq.gz (or R2, .fastq, without the lane)")
        key = (match["sample"], int(match["lane"] or 0), int(match["chunk"]))
        mates = lanes.setdefault(key, {})
        if match["mate"] in mates:
            raise ProjectError(f"{where}: fastq_folder {folder}: {shown(name)} and "
                               f"{shown(os.path.basename(mates[match['mate']]))} are the same sample, lane and mate")
        mates[match["mate"]] = path
    parts = []
    for (sample, lane, _), mates in sorted(lanes.items()):
        if "1" not in mates:
            raise ProjectError(f"{where}: {mates['2']}: an R2 file without its R1 file (sample {sample}, lane {lane})")
        parts.append((sample, mates["1"], mates.get("2")))
    if not parts:
        raise ProjectError(f"{where}: fastq_folder {folder} holds no FASTQ file")
    return parts, aside


def sheet_parts(where, sheet):
    """The rows of a sample sheet as (sample, r1, r2 or None); paths are taken from the sheet's
    folder."""
    check_readable(where, "sample_sheet", sheet)
    base = os.path.dirname(sheet)
    try:
        with open(sheet, encoding="utf-8", newline="") as f:
            lines = f.read().splitlines()
    except (OSError, UnicodeDecodeError) as e:
        raise ProjectError(f"{where}: cannot read sample_sheet {sheet}: {getattr(e, 'strerror', None) or e}")
    if not lines or lines[0].split("\t") != SHEET_HEADER:
        raise ProjectError(f"{where}: sample_sheet {sheet}, line 1: the header must be "
                           f"{' '.join(SHEET_HEADER)}, tab-separated")
    parts = []
    for number, line in enumerate(lines[1:], 2):
        if not line.strip():
            continue
        fields = line.split("\t")
        if len(fields) == 2:
            fields.append("")
        if len(fields) != 3 or not fields[1]:
            raise ProjectError(f"{where}: sample_sheet {sheet}, line {number}: expected a sample, an R1 file and an "
                               f"R2 file or nothing, tab-separated")
        sample, r1, r2 = fields
        paths = []
        for path in (r1, r2):
            if not path:
                paths.append(None)
                continue
            path = os.path.join(base, os.path.expanduser(path))
            if not os.path.isfile(path) or not os.access(path, os.R_OK):
                raise ProjectError(f"{where}: sample_sheet {sheet}, line {number}: sample {shown(sample)}: "
                                   f"file {path} {'cannot be read' if os.path.isfile(path) else 'does not exist'}")
            paths.append(path)
        parts.append((sample, *paths, number))
    if not parts:
        raise ProjectError(f"{where}: sample_sheet {sheet} names no sample")
    return parts


def per_sample_run(where, name, entry, base, sortaplex):
    sources = [key for key in SOURCES if key in entry]
    if len(sources) != 1:
        raise ProjectError(f"{where}: give one of fastq_folder and sample_sheet")
    given = [key for key in RAW_FILES if key in entry and key != "primers"]
    if given:
        raise ProjectError(f"{where}: '{given[0]}' belongs to a raw run; a run of per-sample files has "
                           f"{sources[0]} and primers")
    for key in (sources[0], "primers"):
        if not isinstance(entry.get(key), str):
            raise ProjectError(f"{where}: '{key}' (a path) is missing")
    path = os.path.join(base, os.path.expanduser(entry[sources[0]]))
    if sources[0] == "fastq_folder":
        parts, aside = folder_parts(where, path)
        located = [(s, r1, r2, f"{path}: {os.path.basename(r1)}") for s, r1, r2 in parts]
    else:
        aside = []
        located = [(s, r1, r2, f"{path}, line {line}") for s, r1, r2, line in sheet_parts(where, path)]
    for sample, r1, r2, origin in located:
        for path in (r1, r2 or ""):
            if any(c in path for c in "\t\n\r"):
                raise ProjectError(f"{where}: {origin}: the path {shown(path)} holds a tab or a line break")
        fault = name_fault(sample)
        if fault is None and sample.casefold() == RESERVED:
            fault = "is the name the workflow gives pairs without one"
        if fault:
            raise ProjectError(f"{where}: {origin}: sample name {shown(sample)} {fault}")
    for key in sortaplex:
        if key not in PER_SAMPLE_OPTIONS:
            raise ProjectError(f"{where}: sortaplex: option '{key}' does not apply to a run without indexes "
                               f"(options: {', '.join(PER_SAMPLE_OPTIONS)})")
    sortaplex.setdefault("primer_errors", PER_SAMPLE_PRIMER_ERRORS)
    primers = os.path.join(base, os.path.expanduser(entry["primers"]))
    check_readable(where, "primers file", primers)
    try:
        check_primer_table(where, primers)
    except OSError as e:
        raise ProjectError(f"{where}: cannot read {e.filename}: {e.strerror}")
    except TableError as e:
        raise ProjectError(f"{where}: {e}")
    return Run(name, "per-sample", {"primers": primers}, sortaplex, [p[:3] for p in located], aside)


def check_run_name(path, name):
    fault = name_fault(name, space_allowed=True, row_name=False)
    if fault is None and name != name.strip():
        fault = "begins or ends with a space"
    if fault:
        raise ProjectError(f"{path}: run {shown(name)}: a run name {fault}")


def check_across_runs(path, runs):
    """Names that are one file to the workflow and the same reads read twice."""
    for what, names in (("sample", [s for r in runs.values() for s in r.samples]),
                        ("locus", [l for r in runs.values() for l in r.loci])):
        seen = {}
        for name in names:
            other = seen.setdefault(name.casefold(), name)
            if other != name:
                raise ProjectError(f"{path}: {what} names {shown(other)} and {shown(name)} differ only in case; "
                                   f"their files would be one on many file systems")
    read_by = {}
    for run in runs.values():
        for read in run.reads():
            real = os.path.realpath(read)
            if real in read_by:
                raise ProjectError(f"{path}: run {run.name}: {read} is read already by run {read_by[real][0]} "
                                   f"({read_by[real][1]}); its reads would count twice")
            read_by[real] = (run.name, read)


def check_primers_across_runs(path, runs):
    """With the model's calls an allele is measured between its locus's primers, so a locus named
    in several runs needs the same primers in each, and one primer pair one locus name."""
    pair_of, locus_of = {}, {}
    for run in runs.values():
        for locus, forward, reverse in triples(run.files["primers"]):
            pair = (forward.upper(), reverse.upper())
            first = pair_of.setdefault(locus, (pair, run.name))
            if first[0] != pair:
                raise ProjectError(f"{path}: locus {shown(locus)} has the primers {first[0][0]} {first[0][1]} in run "
                                   f"{first[1]} but {pair[0]} {pair[1]} in run {run.name}; its alleles are measured "
                                   f"between the primers, so one locus needs one primer pair (name the other "
                                   f"pair's locus differently)")
            named = locus_of.setdefault(pair, (locus, run.name))
            if named[0] != locus:
                raise ProjectError(f"{path}: the primers {pair[0]} {pair[1]} are locus {shown(named[0])} in run "
                                   f"{named[1]} but locus {shown(locus)} in run {run.name}; one primer pair needs "
                                   f"one locus name")


def project_settings(path, raw, overrides):
    """The project-wide keys (calls, min_quality, allele_registry, export_alleles), checked."""
    if overrides.get("accurate") and overrides.get("ratio_rules"):
        raise ProjectError("--accurate and --ratio-rules exclude each other")
    # Without calls, a project's own tandora: model: true/false chooses, as it did before.
    tandora = raw.get("tandora") if isinstance(raw.get("tandora"), dict) else {}
    own = raw.get("calls", {True: "model", False: "ratio"}.get(tandora.get("model"), "model"))
    settings = {"calls": "ratio" if overrides.get("ratio_rules") else "model" if overrides.get("accurate") else own}
    if settings["calls"] not in CALLS:
        raise ProjectError(f"{path}: calls must be one of {', '.join(CALLS)}, not {settings['calls']!r}")
    quality = raw.get("min_quality", DEFAULT_MIN_QUALITY)
    if isinstance(quality, bool) or not isinstance(quality, int) or quality < 0:
        raise ProjectError(f"{path}: min_quality must be a whole number of at least 0, not {quality!r}")
    settings["min_quality"] = quality
    export = raw.get("export_alleles", "lengths")
    if export not in EXPORT_ALLELES:
        raise ProjectError(f"{path}: export_alleles must be one of {', '.join(EXPORT_ALLELES)}, not {export!r}")
    if export == "names" and settings["calls"] != "model":
        raise ProjectError(f"{path}: export_alleles: names needs calls: model (the ratio rules give no sequences)")
    settings["export_alleles"] = export
    registry = raw.get("allele_registry")
    if registry is not None:
        if not isinstance(registry, str) or not registry:
            raise ProjectError(f"{path}: allele_registry must be a file path, not {registry!r}")
        registry = os.path.join(os.path.dirname(path), os.path.expanduser(registry))
        if not os.path.isdir(os.path.dirname(registry)):
            raise ProjectError(f"{path}: allele_registry: the folder of {registry} does not exist")
        settings["allele_registry"] = registry
    return settings


def load(path, overrides=None):
    """The project of the configuration file at path, checked; overrides (accurate, ratio_rules)
    apply on top."""
    overrides = overrides or {}
    path = os.path.abspath(path)
    base = os.path.dirname(path)
    try:
        with open(path, encoding="utf-8") as f:
            raw = yaml.load(f, Loader=StrictLoader)
    except OSError as e:
        raise ProjectError(f"cannot read the configuration {path}: {e.strerror}")
    except UnicodeDecodeError as e:
        raise ProjectError(f"{path}: not UTF-8 text: {e}")
    except yaml.YAMLError as e:
        raise ProjectError(f"{path}: not valid YAML: {e}")
    except ProjectError as e:
        raise ProjectError(f"{path}, {e}")
    if not isinstance(raw, dict):
        raise ProjectError(f"{path}: expected a mapping with 'runs' and 'tandora'")
    check_keys(path, raw, TOP_KEYS)
    settings = project_settings(path, raw, overrides)
    model = settings["calls"] == "model"
    if not isinstance(raw.get("runs"), dict) or not raw["runs"]:
        raise ProjectError(f"{path}: 'runs' must name at least one run")
    runs = {}
    for name, entry in raw["runs"].items():
        check_run_name(path, name)
        where = f"{path}: run {name}"
        if not isinstance(entry, dict):
            raise ProjectError(f"{where}: expected a mapping of files and options")
        check_keys(where, entry, RUN_KEYS)
        sortaplex = check_options(f"{where}: sortaplex", entry.get("sortaplex"), SORTAPLEX_OPTIONS)
        if any(key in entry for key in SOURCES):
            runs[name] = per_sample_run(where, name, entry, base, sortaplex)
            continue
        for key in RAW_FILES:
            if not isinstance(entry.get(key), str):
                raise ProjectError(f"{where}: '{key}' (a file path) is missing")
        files = {key: os.path.join(base, os.path.expanduser(entry[key])) for key in RAW_FILES}
        check_raw_tables(where, files)
        if model:
            sortaplex = MODEL_SORTAPLEX | sortaplex
        runs[name] = Run(name, "raw", files, sortaplex)
    check_across_runs(path, runs)
    if model:
        check_primers_across_runs(path, runs)
    tandora = check_options(f"{path}: tandora", raw.get("tandora"), TANDORA_OPTIONS)
    tandora.setdefault("mode", "joint")
    if tandora["mode"] not in MODES:
        raise ProjectError(f"{path}: tandora: mode must be one of {', '.join(MODES)}, not {tandora['mode']!r}")
    # Tandora refuses a match score above half the penalty: every read would score as a repeat.
    match, mismatch = tandora.get("match", 1), tandora.get("mismatch", -2)
    if mismatch > -2 * match:
        raise ProjectError(f"{path}: tandora: mismatch {mismatch} must be at most -2 times match {match}, "
                           "or every read scores as a repeat")
    if "model" in tandora and tandora["model"] != model:
        raise ProjectError(f"{path}: tandora: model is {str(tandora['model']).lower()} but calls is "
                           f"{settings['calls']}; calls chooses the rules (model or ratio)")
    if model:
        tandora = MODEL_TANDORA | tandora
    elif "min_quality" in tandora:
        raise ProjectError(f"{path}: tandora: min_quality applies to calls: model only")
    max_damaged = raw.get("max_damaged", DEFAULT_MAX_DAMAGED)
    check_value(path, "max_damaged", max_damaged, float, 0, 1)
    compress = raw.get("compress", True)
    check_value(path, "compress", compress, bool)
    settings["pooled_samples"] = raw.get("pooled_samples", False)
    check_value(path, "pooled_samples", settings["pooled_samples"], bool)
    truth = raw.get("truth")
    if truth is not None:
        truth = os.path.join(base, os.path.expanduser(str(truth)))
        if not os.path.isfile(os.path.join(truth, "truth", "genotypes.tsv")):
            raise ProjectError(f"{path}: truth: {truth}/truth/genotypes.tsv does not exist")
    return Project(path, runs, tandora, truth, settings, float(max_damaged), compress)


def main(argv):
    flags = ("--accurate", "--ratio-rules")
    args = [a for a in argv[1:] if a not in flags]
    if len(args) != 1:
        sys.exit(__doc__.strip())
    try:
        project = load(args[0], {"accurate": "--accurate" in argv, "ratio_rules": "--ratio-rules" in argv})
    except ProjectError as e:
        sys.exit(str(e))
    rules = "the model" if project.calls == "model" else "the ratio rules"
    def counted(n, word, plural=None):
        return f"{n} {word if n == 1 else plural or word + 's'}"
    print(f"{project.path}: {counted(len(project.runs), 'run')}, {counted(len(project.samples), 'sample')}, "
          f"{counted(len(project.loci), 'locus', 'loci')}, Tandora in {project.tandora['mode']} mode, calls by {rules}")
    for run in project.runs.values():
        for path in run.placed_aside:
            print(f"{project.path}: run {run.name}: {path} holds the reads without a sample; left aside")


if __name__ == "__main__":
    main(sys.argv)

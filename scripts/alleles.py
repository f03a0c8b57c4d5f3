#!/usr/bin/env python3
"""The allele registry: every allele's name, kept across runs and projects.

    alleles.py merge A B OUT    one registry from two; writes OUT and OUT's .renamed.tsv
    alleles.py check FILE       reads a registry and reports its alleles, or its first broken line

A registry (alleles.tsv) has one row per allele: the locus (its name where it was first seen),
the locus key that matches it across projects (its primers), the allele's name, its length in
bases, its sequence (the region between the locus's anchors, as Tandora's model measures it),
where and when it was first seen, and the calls that carry it. A known sequence keeps its name;
a new one is named by its length, with a letter for the second and later sequences of one length
(152, 152b, 152c, ...). Names are never changed or reused. The workflow names its calls through
name_calls(), which holds a lock on FILE.lock while it reads, updates and writes the registry,
so that workflows sharing a registry lose nothing.

merge keeps A's names; an allele of B keeps its name where A does not give that name to another
sequence of the locus, and takes A's name where A knows its sequence. The table of B's alleles
whose names changed (locus, locus_key, length, sequence, old_name, new_name) is written beside
OUT as OUT_STEM.renamed.tsv.
"""
import datetime
import fcntl
import os
import re
import sys
import tempfile
from collections import defaultdict
from dataclasses import dataclass

HEADER = ("locus", "locus_key", "name", "length", "sequence", "first_seen", "first_date", "calls")
COUNTED_HEADER = ("locus_key", "name", "calls")
SEQUENCE = re.compile(r"[ACGTN]+")
# A sequence new at a length that already has a named one is a new allele only with this many
# reads in the call; fewer, and it is taken for a read error of the nearest known sequence.
NEW_SEQUENCE_READS = 5


class RegistryError(Exception):
    """A registry cannot be read or written; the text names the file (and the line)."""


@dataclass
class Allele:
    locus: str
    key: str
    name: str
    length: int
    sequence: str
    first_seen: str
    first_date: str
    calls: int

    def row(self):
        return [self.locus, self.key, self.name, str(self.length), self.sequence, self.first_seen,
                self.first_date, str(self.calls)]


def primer_key(forward, reverse):
    return f"primers:{forward.upper()}/{reverse.upper()}"


def suffix(i):
    """'' for the first sequence of a length, then b, c, ..., z, aa, ab, ..."""
    if i == 0:
        return ""
    n, out = i + 1, ""
    while n:
        n, r = divmod(n - 1, 26)
        out = chr(ord("a") + r) + out
    return out


class Registry:
    """The alleles of a registry, indexed by locus key: names in use and sequences."""

    def __init__(self, alleles=()):
        self.alleles = []
        self.by_sequence = {}           # (key, sequence) -> Allele
        self.names = defaultdict(set)   # key -> names in use
        self.by_length = defaultdict(list)  # (key, length) -> alleles
        for a in alleles:
            self.add(a)

    def add(self, allele):
        self.alleles.append(allele)
        self.by_sequence[(allele.key, allele.sequence)] = allele
        self.names[allele.key].add(allele.name)
        self.by_length[(allele.key, allele.length)].append(allele)

    def free_name(self, key, length, taken=()):
        i = 0
        while f"{length}{suffix(i)}" in self.names[key] or f"{length}{suffix(i)}" in taken:
            i += 1
        return f"{length}{suffix(i)}"


def read_registry(path):
    """The registry's alleles; a missing file is an empty registry. A malformed row raises
    RegistryError naming the file and line."""
    try:
        f = open(path, encoding="utf-8")
    except FileNotFoundError:
        return []
    except OSError as e:
        raise RegistryError(f"cannot read the allele registry {path}: {e.strerror}") from e
    alleles, seen_names, seen_sequences = [], {}, {}
    with f:
        header = f.readline().rstrip("\r\n")
        if not header:
            return []
        if tuple(header.split("\t")) != HEADER:
            raise RegistryError(f"allele registry {path} line 1: header is not {' | '.join(HEADER)}")
        for number, text in enumerate(f, 2):
            text = text.rstrip("\r\n")
            if not text:
                continue
            fields = text.split("\t")

            def broken(what):
                return RegistryError(f"allele registry {path} line {number}: {what}")
            if len(fields) != len(HEADER):
                raise broken(f"{len(fields)} columns, expected {len(HEADER)}")
            locus, key, name, length, sequence, seen, date, calls = fields
            if not locus or not key or not name:
                raise broken("locus, locus_key and name must not be empty")
            if not length.isdigit() or not calls.isdigit():
                raise broken(f"length {length!r} and calls {calls!r} must be whole numbers")
            if not SEQUENCE.fullmatch(sequence):
                raise broken(f"sequence {sequence[:40]!r} is not a DNA sequence")
            if (key, name) in seen_names:
                raise broken(f"name {name} of locus {locus} is already given on line {seen_names[(key, name)]}")
            if (key, sequence) in seen_sequences:
                raise broken(f"the sequence of {name} is already named on line {seen_sequences[(key, sequence)]}")
            seen_names[(key, name)] = seen_sequences[(key, sequence)] = number
            alleles.append(Allele(locus, key, name, int(length), sequence, seen, date, int(calls)))
    return alleles


def write_table(path, header, rows):
    """Writes a table under a temporary name in its folder and renames it into place."""
    folder = os.path.dirname(os.path.abspath(path))
    try:
        fd, partial = tempfile.mkstemp(prefix=os.path.basename(path) + ".", suffix=".partial", dir=folder)
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write("\t".join(header) + "\n")
            for row in rows:
                f.write("\t".join(row) + "\n")
            f.flush()
            os.fsync(f.fileno())
        os.replace(partial, path)
    except OSError as e:
        raise RegistryError(f"cannot write {path}: {e.strerror or e}") from e


def write_registry(path, registry):
    ordered = sorted(registry.alleles, key=lambda a: (a.locus, a.key, a.length, len(a.name), a.name))
    write_table(path, HEADER, (a.row() for a in ordered))


def read_counted(path):
    """What an output folder added to a registry's calls the last time it was named."""
    counted = {}
    try:
        with open(path, encoding="utf-8") as f:
            f.readline()
            for number, text in enumerate(f, 2):
                fields = text.rstrip("\r\n").split("\t")
                if len(fields) != 3 or not fields[2].isdigit():
                    raise RegistryError(f"{path} line {number}: not a locus_key, name, calls row")
                counted[(fields[0], fields[1])] = int(fields[2])
    except FileNotFoundError:
        pass
    except OSError as e:
        raise RegistryError(f"cannot read {path}: {e.strerror}") from e
    return counted


class Locked:
    """An exclusive lock on PATH.lock (the registry itself is replaced by rename, so the lock is
    held on a file that stays)."""

    def __init__(self, path):
        self.path = path + ".lock"

    def __enter__(self):
        try:
            self.fd = os.open(self.path, os.O_RDWR | os.O_CREAT, 0o666)
        except OSError as e:
            raise RegistryError(f"cannot open the registry's lock {self.path}: {e.strerror}") from e
        fcntl.flock(self.fd, fcntl.LOCK_EX)
        return self

    def __exit__(self, *exc):
        fcntl.flock(self.fd, fcntl.LOCK_UN)
        os.close(self.fd)


def hamming(a, b):
    return sum(x != y for x, y in zip(a, b)) + abs(len(a) - len(b))


@dataclass
class CalledAllele:
    """One allele of one call: the locus (name and key), its length, sequence and reads."""
    locus: str
    key: str
    length: int
    sequence: str
    reads: int


def assign_names(registry, cells, source, date):
    """Names every allele of cells (lists of CalledAllele, one list per call) from the registry,
    adding new sequences; returns the names per cell and the calls per (key, name)."""
    support = {}  # (key, length, sequence) -> most reads in any call, first locus name
    for cell in cells:
        for a in cell:
            k = (a.key, a.length, a.sequence)
            reads, locus = support.get(k, (0, a.locus))
            support[k] = (max(reads, a.reads), locus)
    # Best-supported sequences first, so that a length's plain name goes to its main sequence.
    for (key, length, sequence), (reads, locus) in sorted(support.items(), key=lambda kv: (-kv[1][0], kv[0])):
        if (key, sequence) in registry.by_sequence:
            continue
        if reads < NEW_SEQUENCE_READS and registry.by_length[(key, length)]:
            continue  # named by its nearest known sequence below
        registry.add(Allele(locus, key, registry.free_name(key, length), length, sequence, source, date, 0))
    names, calls = [], defaultdict(int)
    for cell in cells:
        row = []
        for a in cell:
            known = registry.by_sequence.get((a.key, a.sequence))
            if known is None:
                known = min(registry.by_length[(a.key, a.length)], key=lambda b: (hamming(b.sequence, a.sequence),
                                                                                    b.name))
            row.append(known.name)
        for name in dict.fromkeys(row):
            calls[(cell[0].key, name)] += 1
        names.append(row)
    return names, calls


def name_calls(path, cells, source, counted_path, date=None):
    """Names the called alleles from the registry at path, under its lock: subtracts what
    counted_path says this output folder added before, assigns names, adds this naming's calls,
    writes the registry and counted_path. Returns the names per cell."""
    date = date or datetime.date.today().isoformat()
    source = " ".join(source.split())  # one field of a tab-separated row
    with Locked(path):
        registry = Registry(read_registry(path))
        previous = read_counted(counted_path)
        by_name = {(a.key, a.name): a for a in registry.alleles}
        for k, n in previous.items():
            if k in by_name:
                by_name[k].calls = max(0, by_name[k].calls - n)
        names, calls = assign_names(registry, cells, source, date)
        by_name = {(a.key, a.name): a for a in registry.alleles}
        for k, n in calls.items():
            by_name[k].calls += n
        write_registry(path, registry)
        write_table(counted_path, COUNTED_HEADER, ([k, name, str(n)] for (k, name), n in sorted(calls.items())))
    return names


def merge(a_alleles, b_alleles):
    """One registry from A and B (A's names kept) and B's renamed alleles as
    (allele of B, new name) pairs."""
    merged = Registry(Allele(**vars(a)) for a in a_alleles)
    b_names = defaultdict(set)
    for b in b_alleles:
        b_names[b.key].add(b.name)
    renamed, added = [], []
    for b in b_alleles:
        known = merged.by_sequence.get((b.key, b.sequence))
        if known is not None:
            known.calls += b.calls
            if b.first_date and (not known.first_date or b.first_date < known.first_date):
                known.first_seen, known.first_date = b.first_seen, b.first_date
            if known.name != b.name:
                renamed.append((b, known.name))
            continue
        added.append(b)
    taken = set()
    for b in added:
        if b.name in merged.names[b.key]:  # A gives the name to another sequence
            taken.update(b_names[b.key])
            name = merged.free_name(b.key, b.length, taken)
            renamed.append((b, name))
        else:
            name = b.name
        merged.add(Allele(b.locus, b.key, name, b.length, b.sequence, b.first_seen, b.first_date, b.calls))
    return merged, renamed


def read_existing(path):
    """A registry named on the command line: a missing file is a mistake, not an empty registry."""
    if not os.path.exists(path):
        raise RegistryError(f"the allele registry {path} does not exist")
    return read_registry(path)


def main(argv):
    try:
        if len(argv) == 5 and argv[1] == "merge":
            a, b, out = argv[2:5]
            merged, renamed = merge(read_existing(a), read_existing(b))
            stem = out[:-4] if out.endswith(".tsv") else out
            renamed_path = stem + ".renamed.tsv"
            write_registry(out, merged)
            write_table(renamed_path, ("locus", "locus_key", "length", "sequence", "old_name", "new_name"),
                        ([r.locus, r.key, str(r.length), r.sequence, r.name, name] for r, name in renamed))
            print(f"alleles: {len(merged.alleles)} alleles in {out}; {len(renamed)} of {b} renamed, "
                  f"listed in {renamed_path}")
        elif len(argv) == 3 and argv[1] == "check":
            alleles = read_existing(argv[2])
            print(f"alleles: {argv[2]}: {len(alleles)} alleles of {len({a.key for a in alleles})} loci")
        else:
            sys.exit(__doc__.strip())
    except RegistryError as e:
        sys.exit(f"alleles: {e}")


if __name__ == "__main__":
    main(sys.argv)

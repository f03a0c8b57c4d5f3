"""What the naming step (name_stacks.py) finds in reads: the stacks whose flanks each read of the
demultiplexed files holds, and a locus's region in a read, between its flanks or its primers,
counted over a Tandora run's distinct reads (seqStat.txt)."""
import gzip
import os
import re
from collections import Counter, defaultdict

import demux_tree
from program_tables import SEQSTAT_COLUMNS, TableError

SEED = 12  # bases of a flank looked up in the index; flanks of stacks have at least 15
COMPLEMENT = str.maketrans("ACGTNacgtn", "TGCANtgcan")


def reverse_complement(seq):
    return seq.translate(COMPLEMENT)[::-1]


def fastq_sequences(path):
    with (gzip.open(path, "rt") if path.endswith(".gz") else open(path)) as f:
        for number, line in enumerate(f):
            if number % 4 == 1:
                yield line.rstrip("\r\n")


class FlankIndex:
    """Finds the stacks whose left flank, then right flank, a read holds on either strand."""

    def __init__(self, stacks):
        self.seeds = defaultdict(list)
        for i, stack in enumerate(stacks):
            for first, second in ((stack.left, stack.right),
                                  (reverse_complement(stack.right), reverse_complement(stack.left))):
                if len(first) >= SEED and second:
                    self.seeds[first[:SEED]].append((i, first, second))

    def stacks_of(self, seq):
        found = set()
        for start in range(len(seq) - SEED + 1):
            for i, first, second in self.seeds.get(seq[start:start + SEED], ()):
                if seq.startswith(first, start) and seq.find(second, start + len(first)) >= 0:
                    found.add(i)
        return found


def count_locus_reads(stacks, runs):
    """Counts, for every stack (with left and right flanks), the reads of each locus folder of the
    runs that hold its flanks, into its locus_reads."""
    index = FlankIndex(stacks)
    for locus in demux_tree.loci_of(runs):
        distinct = Counter()
        for run in runs:
            if locus not in run.loci:
                continue
            for sample in run.samples:
                for suffix in demux_tree.SUFFIXES:
                    path = os.path.join(run.demux, locus, sample + suffix)
                    if os.path.exists(path):
                        distinct.update(fastq_sequences(path))
        for seq, reads in distinct.items():
            for i in index.stacks_of(seq):
                stacks[i].locus_reads[locus] += reads


class AnchorRegion:
    """The region between a locus's two flanks in a read and its length as the calls measure it,
    or None; marker: bases every read of the locus holds."""

    def __init__(self, left, right):
        self.left, self.right = left, right
        self.marker = left

    def __call__(self, seq):
        start = seq.find(self.left)
        end = seq.find(self.right, start + len(self.left)) if start >= 0 else -1
        if end < 0:
            return None
        region = seq[start + len(self.left):end]
        return region, len(region)


IUPAC = {"A": "A", "C": "C", "G": "G", "T": "T", "U": "T", "R": "AG", "Y": "CT", "S": "CG", "W": "AT", "K": "GT",
         "M": "AC", "B": "CGT", "D": "AGT", "H": "ACT", "V": "ACG", "N": "ACGT"}
PRIMER_ERRORS = 2  # differing bases a read's forward primer may have, as Tandora allows


class PrimerRegion:
    """The region between a locus's primers in a read that starts with its forward primer (at most
    PRIMER_ERRORS differing bases) and holds its reverse primer's reverse complement, and the
    amplicon's length, both primers included (IUPAC codes allowed)."""

    def __init__(self, forward, reverse):
        self.forward = [set(IUPAC.get(c, c)) for c in forward.upper()]
        reverse_rc = reverse_complement(reverse.upper()).translate(str.maketrans("RYKMBVDH", "YRMKVBHD"))
        self.reverse = re.compile("".join(f"[{IUPAC.get(c, c)}]" for c in reverse_rc))
        self.reverse_length = len(reverse)
        # Bases every read of the locus holds: the longest stretch of the reverse primer's reverse
        # complement without IUPAC codes, to pass over the other reads quickly.
        self.marker = max(re.findall("[ACGT]+", reverse_rc) or [""], key=len)

    def __call__(self, seq):
        n = len(self.forward)
        if len(seq) < n or sum(c not in allowed for c, allowed in zip(seq, self.forward)) > PRIMER_ERRORS:
            return None
        found = self.reverse.search(seq, n)
        if found is None:
            return None
        return seq[n:found.start()], found.start() + self.reverse_length


def count_regions(path, wanted, finders):
    """The reads of each region found in a Tandora run's distinct reads (seqStat.txt at path):
    wanted is a list of (locus, sample), finders maps each locus to its region finder. Returns
    (locus, sample) -> (region, measured length) -> reads. The table is read line by line and
    only the reads that hold a wanted locus's marker are split into their counts."""
    counts = defaultdict(Counter)
    loci = {locus: finders[locus] for locus, _ in wanted}
    try:
        with open(path) as f:
            header = f.readline().rstrip("\n").split("\t")
            if tuple(header[:len(SEQSTAT_COLUMNS)]) != SEQSTAT_COLUMNS:
                raise TableError(f"{path}: header is {' | '.join(header)}, expected {' | '.join(SEQSTAT_COLUMNS)}"
                                 " and the samples")
            column = {sample: i for i, sample in enumerate(header)}
            columns = defaultdict(list)  # locus -> the columns of its wanted samples
            for locus, sample in wanted:
                if sample not in column:
                    raise TableError(f"{path}: no column of sample {sample}")
                columns[locus].append((sample, column[sample]))
            for number, line in enumerate(f, 2):
                hits = [(locus, find) for locus, find in loci.items() if find.marker in line]
                if not hits:
                    continue
                fields = line.rstrip("\n").split("\t")
                if len(fields) < len(column) - 1:
                    raise TableError(f"{path} line {number}: not a seqStat.txt row")
                for locus, find in hits:
                    found = find(fields[1])
                    if found is None:
                        continue
                    for sample, i in columns[locus]:
                        if fields[i] != "0":
                            if not fields[i].isdigit():
                                raise TableError(f"{path} line {number}: not a seqStat.txt row")
                            counts[(locus, sample)][found] += int(fields[i])
    except OSError as e:
        raise TableError(f"cannot read {path}: {e.strerror or e}") from e
    return counts

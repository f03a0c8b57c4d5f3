#!/usr/bin/env python3
"""Names Tandora's stacks by the loci of Sortaplex's primer tables and writes the named genotypes.

    name_stacks.py [--origins] [--model --registry FILE --source TEXT [--primers]] MODE TANDORA_DIR
                   OUT_DIR RUN DEMUX_DIR SAMPLE_TABLE PRIMER_TABLE [RUN ...]

MODE is "joint" (TANDORA_DIR holds one Tandora run over all samples) or "per-locus" (one
Tandora run per locus in TANDORA_DIR/<locus>/). In joint mode a stack gets the locus from which
most of its reads came, and the locus's share of its reads is reported. With --origins the
reads are those Tandora put into the stack, by the locus folder they came from, as
TANDORA_DIR/origins.tsv gives them (Tandora --origins, the origin of each file being its locus
folder). Without it, every read of DEMUX_DIR/<locus>/<sample>.R1.fastq is matched again: it
counts for the stacks whose left and right flanks it holds, in that order on either strand.
In per-locus mode a stack is named by the run it came from.
The stack with most reads of a locus is the locus's stack; further stacks of the locus and
stacks without a locus are listed in stacks.tsv. Writes OUT_DIR/genotypes.tsv, stacks.tsv and
allele_counts.tsv.

With --model, Tandora ran with --model: each genotype gains its quality, flags and the sequence
of each allele from Calls.tsv, and every called allele its name from the allele registry FILE
(scripts/alleles.py), which gains the new sequences; TEXT says where they were first seen.
OUT_DIR/alleles_counted.tsv keeps this folder's calls per allele, so that a rerun replaces them
in the registry instead of adding them again. Without it these columns are NA.

With --primers, Tandora also ran with the primer table (--primers): its loci are the primer
table's, named in Loci.tsv and Calls.tsv, and its alleles are amplicon lengths. A locus's stack
is then the Loci.tsv row of that name (no vote over the reads' origins); genotypes.tsv gives its
calls, their reads the Calls.tsv depth, and allele_counts.tsv the reads the calls were made from
(Lengths.tsv), in the same lengths. A second product of the same primers (Loci.tsv locus X.2,
product second_product_of:X) is not an allele of X: it is listed in stacks.tsv under X with the
note second_product_of:X, its reads in allele_counts.tsv under X beside the locus's stack, and it
has no genotype rows. Tandora's other stacks, those of no primer locus, are listed as without it.
"""
import gzip
import os
import re
import sys
from collections import Counter, defaultdict

import demux_tree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import alleles  # noqa: E402 (scripts/, beside this folder)

SEED = 12  # bases of a flank looked up in the index; flanks of stacks have at least 15
COMPLEMENT = str.maketrans("ACGTNacgtn", "TGCANtgcan")


def reverse_complement(seq):
    return seq.translate(COMPLEMENT)[::-1]


class Stack:
    def __init__(self, name, left, motif, right):
        self.name = name
        self.left = left
        self.motif = motif
        self.right = right
        self.lengths = {}             # repeat length -> {sample: reads}
        self.depth = Counter()        # sample -> reads over all lengths
        self.reads = 0
        self.locus_reads = Counter()  # locus -> reads holding the stack's flanks
        self.locus = None
        self.share = 0.0
        self.note = ""
        self.call_name = name        # the stack whose number the calls carry
        self.measured_between = "anchors"  # with the primer table: "primers" for amplicon lengths


def read_depth(path, prefix):
    """Tandora's Depth.txt as stacks in file order, named prefix + stack id."""
    stacks = {}
    with open(path) as f:
        header = f.readline().rstrip("\n").split("\t")
        samples = header[4:]
        for number, line in enumerate(f, 2):
            fields = line.rstrip("\n").split("\t")
            if len(fields) != len(header) or "(" not in fields[1] or ")" not in fields[1]:
                sys.exit(f"name_stacks: {path} line {number}: not a Depth.txt row")
            name = prefix + fields[0]
            if name not in stacks:
                left, rest = fields[1].split("(", 1)
                motif, right = rest.rsplit(")", 1)
                stacks[name] = Stack(name, left, motif, right)
            stack = stacks[name]
            counts = stack.lengths.setdefault(int(fields[2]), Counter())
            for sample, value in zip(samples, fields[4:]):
                reads = int(value)
                if reads:
                    counts[sample] += reads
                    stack.depth[sample] += reads
                    stack.reads += reads
    return list(stacks.values())


def read_calls(path, prefix):
    calls = {}
    with open(path) as f:
        f.readline()
        for number, line in enumerate(f, 2):
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 4:
                sys.exit(f"name_stacks: {path} line {number}: not a Genotype.txt row")
            calls[(prefix + fields[0], fields[1])] = (fields[2], fields[3])
    return calls


# The columns read; later columns (the locus's primer-table name) are allowed.
CALLS_HEADER = ["stack", "sample", "allele1", "allele2", "reads1", "reads2", "depth", "quality", "call", "flags",
                "sequence1", "sequence2"]


NOT_UPPER = re.compile(r"[^A-Z]")


class ModelCall:
    """A Calls.tsv row: the quality, flags, and each allele's reads and sequence (the region
    between the locus's anchors: the upper-case part of Tandora's shown sequence)."""

    def __init__(self, fields):
        self.quality = fields[7]
        self.flags = "" if fields[9] == "." else fields[9]
        self.reads = (int(fields[4]), int(fields[5]))
        self.depth = int(fields[6])
        self.sequences = tuple(NOT_UPPER.sub("", shown) or "NA" for shown in fields[10:12])


def read_model_calls(path, prefix):
    calls = {}
    with open(path) as f:
        if f.readline().rstrip("\n").split("\t")[:len(CALLS_HEADER)] != CALLS_HEADER:
            sys.exit(f"name_stacks: {path} line 1: not a Calls.tsv header")
        for number, line in enumerate(f, 2):
            fields = line.rstrip("\n").split("\t")
            if len(fields) < len(CALLS_HEADER) or not all(fields[i].isdigit() for i in (4, 5, 6)):
                sys.exit(f"name_stacks: {path} line {number}: not a Calls.tsv row")
            calls[(prefix + fields[0], fields[1])] = ModelCall(fields)
    return calls


def read_model_loci(path, prefix, flanks):
    """Loci.tsv: each stack merged into a model locus -> the locus's first stack, under whose
    number Genotype.txt and Calls.tsv give the locus's calls; flanks gains each locus's flanks."""
    primary = {}
    with open(path) as f:
        if f.readline().split("\t")[:5] != ["stack", "stacks", "motif", "left_flank", "right_flank"]:
            sys.exit(f"name_stacks: {path} line 1: not a Loci.tsv header")
        for number, line in enumerate(f, 2):
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 5 or not fields[1]:
                sys.exit(f"name_stacks: {path} line {number}: not a Loci.tsv row")
            for member in fields[1].split(","):
                primary[prefix + member] = prefix + fields[0]
            left, right = fields[3], fields[4]
            flanks[prefix + fields[0]] = (lambda seq, left=left, right=right: flank_region(seq, left, right), left)
    return primary


def flank_region(seq, left, right):
    """The region between a locus's two flanks and its length as the calls measure it, or None."""
    start = seq.find(left)
    end = seq.find(right, start + len(left)) if start >= 0 else -1
    if end < 0:
        return None
    region = seq[start + len(left):end]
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


def read_primer_loci(path, prefix, loci):
    """Loci.tsv of a Tandora run with the primer table: its loci as stacks, each under its primer
    locus (a second product X.2 under X, noted second_product_of:X), with the Depth.txt stacks
    merged into it."""
    stacks = []
    columns = ("stack", "stacks", "motif", "left_flank", "right_flank", "reads", "locus", "product")
    with open(path) as f:
        header = f.readline().rstrip("\n").split("\t")
        if any(c not in header for c in columns):
            sys.exit(f"name_stacks: {path} line 1: not the Loci.tsv header of a run with a primer table")
        for number, line in enumerate(f, 2):
            fields = line.rstrip("\n").split("\t")
            row = dict(zip(header, fields))
            product = row.get("product", "")
            locus = row["locus"] if product == "locus" else product.partition("second_product_of:")[2]
            if len(fields) != len(header) or not row["reads"].isdigit() or not locus:
                sys.exit(f"name_stacks: {path} line {number}: not a Loci.tsv row of a run with a primer table")
            if locus not in loci:
                sys.exit(f"name_stacks: {path} line {number}: locus {locus} is not a locus of the primer tables")
            stack = Stack(prefix + row["stack"], row["left_flank"], row["motif"], row["right_flank"])
            stack.locus, stack.share, stack.reads = locus, 1.0, int(row["reads"])
            stack.note = "" if product == "locus" else product
            # Reads that end before the reverse primer leave a locus measured between anchors.
            stack.measured_between = row.get("measured_between", "primers")
            stack.members = {prefix + m for m in row["stacks"].split(",") if m}
            stacks.append(stack)
    return stacks


def read_lengths(path, prefix, by_name):
    """Lengths.tsv: the reads of each locus, sample and length that the calls were made from."""
    with open(path) as f:
        if f.readline().rstrip("\n").split("\t") != ["stack", "locus", "sample", "length", "reads"]:
            sys.exit(f"name_stacks: {path} line 1: not a Lengths.tsv header")
        for number, line in enumerate(f, 2):
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 5 or not fields[3].isdigit() or not fields[4].isdigit():
                sys.exit(f"name_stacks: {path} line {number}: not a Lengths.tsv row")
            stack = by_name.get(prefix + fields[0])
            if stack is None:
                sys.exit(f"name_stacks: {path} line {number}: stack {fields[0]} is not in Loci.tsv")
            stack.lengths.setdefault(int(fields[3]), Counter())[fields[2]] += int(fields[4])


def primer_stacks(tandora_runs, loci, stacks, model_calls, primers):
    """The stacks of a run with the primer table: the model's loci, then Tandora's stacks of no
    locus of it (their lengths are not the calls', so they give no allele counts). Returns the
    stacks, each locus's stacks (its stack first, then its second products and the rest) and each
    locus's stack (None without one); the model's loci gain their depth from Calls.tsv and the
    region finder of their isoalleles."""
    model = []
    for prefix, folder in tandora_runs:
        found = read_primer_loci(os.path.join(folder, "Loci.tsv"), prefix, loci)
        read_lengths(os.path.join(folder, "Lengths.tsv"), prefix, {st.name: st for st in found})
        model += found
    by_name = {st.name: st for st in model}
    for (name, sample), call in model_calls.items():
        if name in by_name and call.depth:
            by_name[name].depth[sample] = call.depth
    covered = set(by_name).union(*(st.members for st in model))
    others = [st for st in stacks if st.name not in covered]
    for st in others:
        st.lengths = {}
        st.note = "no_locus" if st.locus is None else "extra_stack_of_locus"
    by_locus = {locus: [] for locus in loci}
    main = dict.fromkeys(loci)
    for st in model:
        if st.note == "" and main[st.locus] is None:
            main[st.locus] = st
        elif st.note == "":
            st.note = "extra_stack_of_locus"
    for st in model + others:
        if st.locus is not None and st is not main[st.locus]:
            by_locus[st.locus].append(st)
    for locus, st in main.items():
        if st is not None:
            by_locus[locus].insert(0, st)
    flanks = {}
    for st in model:
        if st.measured_between == "anchors":
            flanks[st.name] = (lambda seq, left=st.left, right=st.right: flank_region(seq, left, right), st.left)
        else:
            region_of = PrimerRegion(*primers[st.locus])
            flanks[st.name] = (region_of, region_of.marker)
    return model + others, by_locus, main, flanks


def add_isoallele_sequences(rows, stacks_of_rows, model_calls, flanks, seqstat_of):
    """A homozygous call flagged isoalleles carries two sequences at its one length: an isoallele
    heterozygote. Calls.tsv gives the most-read one; the other is the most-read other region of
    that length between the locus's flanks (with the primers, between the primers) among the
    sample's distinct reads (seqStat.txt, read once per Tandora run that has such a call), when it
    has NEW_SEQUENCE_READS reads or more. flanks maps a locus's stack to the function that finds
    the region in a read and the first bases every read of it holds."""
    wanted = defaultdict(list)  # seqStat.txt -> [(row, call)]
    for row, stack in zip(rows, stacks_of_rows):
        if row[6] == "called" and row[2] == row[3] and "isoalleles" in row[8].split(",") and \
                stack.call_name in flanks:
            wanted[seqstat_of(stack)].append((row, model_calls[(stack.call_name, row[1])], stack.call_name))
    for path, cells in wanted.items():
        loci = {name: flanks[name] for _, _, name in cells}  # name -> (region_of, marker)
        counts = defaultdict(Counter)  # (locus, sample) -> region -> reads
        with open(path) as f:
            column = {sample: i for i, sample in enumerate(f.readline().rstrip("\n").split("\t"))}
            columns = defaultdict(list)  # locus -> the seqStat.txt columns of its flagged samples
            for row, _, name in cells:
                columns[name].append((row[1], column[row[1]]))
            for number, line in enumerate(f, 2):
                # Only the reads of the loci concerned are split into their counts.
                hits = [(name, region_of) for name, (region_of, marker) in loci.items() if marker in line]
                if not hits:
                    continue
                fields = line.rstrip("\n").split("\t")
                if len(fields) < len(column) - 1:
                    sys.exit(f"name_stacks: {path} line {number}: not a seqStat.txt row")
                for name, region_of in hits:
                    found = region_of(fields[1])
                    if found is None:
                        continue
                    for sample, i in columns[name]:
                        if fields[i] != "0":
                            counts[(name, sample)][found] += int(fields[i])
        for row, call, name in cells:
            length = int(row[2])
            others = [(reads, region) for (region, measured), reads in counts[(name, row[1])].items()
                      if measured == length and region != row[9] and reads >= alleles.NEW_SEQUENCE_READS]
            if others:
                reads, row[10] = max(others)
                call.reads = (call.reads[0], reads)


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
    """Counts, for every stack, the reads of each locus folder that hold its flanks."""
    index = FlankIndex(stacks)
    loci = demux_tree.loci_of(runs)
    for locus in loci:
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
    choose_loci(stacks, loci)


def read_origins(stacks, path, loci):
    """Tandora's origins table ("stack origin reads") as each stack's reads per locus folder."""
    by_name = {stack.name: stack for stack in stacks}
    with open(path) as f:
        if f.readline().rstrip("\n").split("\t") != ["stack", "origin", "reads"]:
            sys.exit(f"name_stacks: {path} line 1: not an origins table header")
        for number, line in enumerate(f, 2):
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 3 or not fields[2].isdigit():
                sys.exit(f"name_stacks: {path} line {number}: not an origins table row")
            if fields[0] not in by_name:
                sys.exit(f"name_stacks: {path} line {number}: stack {fields[0]} is not in Depth.txt")
            if fields[1] not in loci:
                sys.exit(f"name_stacks: {path} line {number}: origin {fields[1]} is not a locus of the primer tables")
            by_name[fields[0]].locus_reads[fields[1]] += int(fields[2])
    choose_loci(stacks, loci)


def choose_loci(stacks, loci):
    """Each stack's locus: the one most of its counted reads came from (the first in primer-table
    order on a tie), with that locus's share."""
    order = {locus: position for position, locus in enumerate(loci)}
    for stack in stacks:
        matched = sum(stack.locus_reads.values())
        if matched:
            stack.locus = min(stack.locus_reads, key=lambda l: (-stack.locus_reads[l], order[l]))
            stack.share = stack.locus_reads[stack.locus] / matched


def locus_stacks(stacks, loci):
    """The stacks of each locus, the one with most reads first; marks the others and the unnamed."""
    by_locus = {locus: [] for locus in loci}
    for stack in stacks:
        if stack.locus is None:
            stack.note = "no_locus"
        else:
            by_locus[stack.locus].append(stack)
    for members in by_locus.values():
        members.sort(key=lambda s: -s.reads)  # stable: the earlier stack wins a tie
        for extra in members[1:]:
            extra.note = "extra_stack_of_locus"
    return by_locus


GENOTYPE_HEADER = ["locus", "sample", "allele1", "allele2", "depth", "stack", "status", "quality", "flags",
                   "sequence1", "sequence2", "allele1_name", "allele2_name"]


def model_columns(row, stack, model_calls):
    """The quality and flags of the cell's Calls.tsv row, and the sequences of a call."""
    call = model_calls.get((stack.call_name, row[1])) if stack is not None else None
    if call is None:
        return ["NA", "NA", "NA", "NA"]
    sequences = list(call.sequences) if row[6] == "called" else ["NA", "NA"]
    return [call.quality, call.flags or ".", *sequences]


def name_alleles(rows, model_calls, stacks_of_rows, keys, registry, source, out):
    """Fills the allele names of the called rows from the registry."""
    cells, named = [], []
    for row, stack in zip(rows, stacks_of_rows):
        if row[6] != "called" or row[9] == "NA" or row[10] == "NA":
            continue
        call = model_calls[(stack.call_name, row[1])]
        cells.append([alleles.CalledAllele(row[0], keys[row[0]], int(row[2 + i]), row[9 + i], call.reads[i])
                      for i in (0, 1)])
        named.append(row)
    names = alleles.name_calls(registry, cells, source, os.path.join(out, "alleles_counted.tsv"))
    for row, (first, second) in zip(named, names):
        row[11], row[12] = first, second


def genotype_row(locus, sample, stack, calls):
    if stack is None:
        return [locus, sample, "NA", "NA", "0", "NA", "no_reads"]
    depth = stack.depth[sample]
    call = calls.get((stack.call_name, sample))
    if depth == 0:
        a1 = a2 = "NA"
        status = "no_reads"
    elif call is None or call == ("0", "0"):
        a1 = a2 = "NA"
        status = "too_few_reads"
    elif "Unscored" in call:
        a1 = a2 = "NA"
        status = "unscored"
    else:
        (a1, a2), status = call, "called"
    return [locus, sample, a1, a2, str(depth), stack.name, status]


def allele_count_rows(loci, samples, by_locus):
    """Per locus, sample, stack (the locus's stack first) and length the reads, where there are
    any: a pass over each stack's counts, not over every sample of every stack."""
    for locus in loci:
        of_sample = defaultdict(list)
        for stack in by_locus[locus]:
            for length in sorted(stack.lengths):
                for sample, reads in stack.lengths[length].items():
                    if reads:
                        of_sample[sample].append([locus, sample, stack.name, str(length), str(reads)])
        for sample in samples:
            yield from of_sample.get(sample, ())


def write_table(path, header, rows):
    partial = path + ".partial"
    with open(partial, "w") as f:
        f.write("\t".join(header) + "\n")
        for row in rows:
            f.write("\t".join(row) + "\n")
    os.replace(partial, path)


def main(argv):
    origins = "--origins" in argv[1:2]
    if origins:
        argv = argv[:1] + argv[2:]
    model = "--model" in argv[1:2]
    registry = source = None
    if model:
        if len(argv) < 6 or argv[2] != "--registry" or argv[4] != "--source":
            sys.exit(__doc__.strip())
        registry, source = argv[3], argv[5]
        argv = argv[:1] + argv[6:]
    with_primers = model and "--primers" in argv[1:2]
    if with_primers:
        argv = argv[:1] + argv[2:]
    if len(argv) < 8 or (len(argv) - 4) % 4 or argv[1] not in ("joint", "per-locus"):
        sys.exit(__doc__.strip())
    mode, tandora, out = argv[1:4]
    runs, keys, primers = demux_tree.read_runs(argv[4:]), {}, {}
    for run in runs:
        for locus, forward, reverse in run.primers:
            keys.setdefault(locus, alleles.primer_key(forward, reverse))
            primers.setdefault(locus, (forward, reverse))
    samples = demux_tree.samples_of(runs)
    loci = demux_tree.loci_of(runs)

    flanks = {}
    if mode == "joint":
        stacks = read_depth(os.path.join(tandora, "Depth.txt"), "")
        calls = read_calls(os.path.join(tandora, "Genotype.txt"), "")
        model_calls = read_model_calls(os.path.join(tandora, "Calls.tsv"), "") if model else {}
        primary = read_model_loci(os.path.join(tandora, "Loci.tsv"), "", flanks) if model else {}
        if origins:
            read_origins(stacks, os.path.join(tandora, "origins.tsv"), loci)
        else:
            count_locus_reads(stacks, runs)
    else:
        stacks, calls, model_calls, primary = [], {}, {}, {}
        for locus in loci:
            prefix = locus + "/"
            found = read_depth(os.path.join(tandora, locus, "Depth.txt"), prefix)
            for stack in found:
                stack.locus, stack.share = locus, 1.0
            stacks += found
            calls.update(read_calls(os.path.join(tandora, locus, "Genotype.txt"), prefix))
            if model:
                model_calls.update(read_model_calls(os.path.join(tandora, locus, "Calls.tsv"), prefix))
                primary.update(read_model_loci(os.path.join(tandora, locus, "Loci.tsv"), prefix, flanks))
    # The model merges the stacks of one locus and calls it under its first stack's number.
    for stack in stacks:
        stack.call_name = primary.get(stack.name, stack.name)
    if with_primers:
        tandora_runs = [("", tandora)] if mode == "joint" else [(l + "/", os.path.join(tandora, l)) for l in loci]
        stacks, by_locus, main_stack, flanks = primer_stacks(tandora_runs, loci, stacks, model_calls, primers)
    else:
        by_locus = locus_stacks(stacks, loci)
        main_stack = {locus: (by_locus[locus] or [None])[0] for locus in loci}

    write_table(os.path.join(out, "stacks.tsv"),
                ["stack", "locus", "share", "reads", "motif", "left_flank", "right_flank", "note"],
                ([s.name, s.locus or "NA", f"{s.share:.3f}", str(s.reads), s.motif, s.left, s.right, s.note]
                 for s in stacks))
    cell_stacks = [main_stack[locus] for locus in loci for _ in samples]
    rows = [genotype_row(locus, sample, stack, calls) + ["NA"] * 6
            for (locus, sample), stack in zip(((l, s) for l in loci for s in samples), cell_stacks)]
    if model:
        for row, stack in zip(rows, cell_stacks):
            row[7:11] = model_columns(row, stack, model_calls)
            # Reads that all end before the reverse primer measure no allele: the sample has reads
            # and carries an allele longer than them, which is no call, not a missing sample.
            if with_primers and row[6] == "no_reads" and "long_allele" in row[8].split(","):
                row[6] = "unscored"
        add_isoallele_sequences(rows, cell_stacks, model_calls, flanks,
                                lambda stack: os.path.join(tandora, *stack.name.split("/")[:-1], "seqStat.txt"))
        try:
            name_alleles(rows, model_calls, cell_stacks, keys, registry, source, out)
        except alleles.RegistryError as e:
            sys.exit(f"name_stacks: {e}")
    write_table(os.path.join(out, "genotypes.tsv"), GENOTYPE_HEADER, rows)
    write_table(os.path.join(out, "allele_counts.tsv"), ["locus", "sample", "stack", "length", "reads"],
                allele_count_rows(loci, samples, by_locus))
    named = sum(1 for s in stacks if s.locus)
    print(f"name_stacks: {len(stacks)} stacks, {named} named, "
          f"{sum(1 for s in stacks if s.note == 'extra_stack_of_locus')} extra stacks of a locus, "
          f"{len(stacks) - named} without a locus")
    missing = [locus for locus in loci if main_stack[locus] is None]
    if missing:
        print("name_stacks: loci without a stack: " + " ".join(missing))


if __name__ == "__main__":
    main(sys.argv)

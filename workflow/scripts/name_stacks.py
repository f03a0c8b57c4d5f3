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
import dataclasses
import os
import sys
from collections import Counter, defaultdict

import demux_tree
import program_tables as pt
from locus_reads import AnchorRegion, PrimerRegion, count_locus_reads, count_regions

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import alleles  # noqa: E402 (scripts/, beside this folder)

GENOTYPE_HEADER = pt.GENOTYPE_COLUMNS + pt.MODEL_COLUMNS
(LOCUS, SAMPLE, ALLELE1, ALLELE2, DEPTH, STACK, STATUS, QUALITY, FLAGS, SEQUENCE1, SEQUENCE2, NAME1,
 NAME2) = range(len(GENOTYPE_HEADER))


@dataclasses.dataclass
class Options:
    mode: str
    tandora: str
    out: str
    runs: list          # RUN DEMUX_DIR SAMPLE_TABLE PRIMER_TABLE, one quadruple after another
    origins: bool = False
    model: bool = False
    primers: bool = False
    registry: str | None = None
    source: str | None = None


def parse_arguments(argv):
    """The options of the command line; a malformed one ends the step with the usage."""
    options = {"origins": argv[1:2] == ["--origins"]}
    if options["origins"]:
        argv = argv[:1] + argv[2:]
    if argv[1:2] == ["--model"]:
        if len(argv) < 6 or argv[2] != "--registry" or argv[4] != "--source":
            sys.exit(__doc__.strip())
        options.update(model=True, registry=argv[3], source=argv[5])
        argv = argv[:1] + argv[6:]
        options["primers"] = argv[1:2] == ["--primers"]
        if options["primers"]:
            argv = argv[:1] + argv[2:]
    if len(argv) < 8 or (len(argv) - 4) % 4 or argv[1] not in ("joint", "per-locus"):
        sys.exit(__doc__.strip())
    return Options(*argv[1:4], argv[4:], **options)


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
        self.members = set()         # with the primer table: the Depth.txt stacks merged into it


def depth_stacks(path, prefix):
    """Tandora's Depth.txt as stacks in file order, named prefix + stack id."""
    depth = pt.read_depth(path)
    stacks = {}
    for row in depth.rows:
        name = prefix + row.stack
        stack = stacks.get(name)
        if stack is None:
            stack = stacks[name] = Stack(name, row.left_flank, row.motif, row.right_flank)
        counts = stack.lengths.setdefault(row.length, Counter())
        for sample, reads in zip(depth.samples, row.sample_reads):
            if reads:
                counts[sample] += reads
                stack.depth[sample] += reads
                stack.reads += reads
    return list(stacks.values())


class TandoraRun:
    """The tables of one Tandora run in folder, its stacks named prefix + number: the stacks of
    Depth.txt, the calls of Genotype.txt and, with the model, its calls (Calls.tsv) and loci
    (Loci.tsv), with the primer table the reads the calls were made from (Lengths.tsv). The calls
    are keyed by (prefix + stack, sample)."""

    def __init__(self, folder, prefix, options):
        self.folder, self.prefix = folder, prefix
        self.stacks = depth_stacks(self.path("Depth.txt"), prefix)
        self.calls = {(prefix + c.stack, c.sample): c for c in pt.read_stack_calls(self.path("Genotype.txt"))}
        self.model_calls, self.model_loci, self.lengths = {}, [], []
        if options.model:
            self.model_calls = {(prefix + c.stack, c.sample): c for c in pt.read_model_calls(self.path("Calls.tsv"))}
            self.model_loci = pt.read_model_loci(self.path("Loci.tsv"), columns_read=True)
        if options.primers:
            self.lengths = pt.read_lengths(self.path("Lengths.tsv"))

    def path(self, name):
        return os.path.join(self.folder, name)


def read_tandora_runs(options, loci):
    """The joint run, or the run of each locus with its stacks under that locus."""
    if options.mode == "joint":
        return [TandoraRun(options.tandora, "", options)]
    runs = []
    for locus in loci:
        runs.append(TandoraRun(os.path.join(options.tandora, locus), locus + "/", options))
        for stack in runs[-1].stacks:
            stack.locus, stack.share = locus, 1.0
    return runs


def count_origin_reads(stacks, path, loci):
    """Tandora's origins table ("stack origin reads") as each stack's reads per locus folder."""
    by_name = {stack.name: stack for stack in stacks}
    for row in pt.read_origins(path):
        if row.stack not in by_name:
            raise pt.TableError(f"{path} line {row.line}: stack {row.stack} is not in Depth.txt")
        if row.origin not in loci:
            raise pt.TableError(f"{path} line {row.line}: origin {row.origin} is not a locus of the primer tables")
        by_name[row.stack].locus_reads[row.origin] += row.reads


def choose_loci(stacks, loci):
    """Each stack's locus: the one most of its counted reads came from (the first in primer-table
    order on a tie), with that locus's share."""
    order = {locus: position for position, locus in enumerate(loci)}
    for stack in stacks:
        matched = sum(stack.locus_reads.values())
        if matched:
            stack.locus = min(stack.locus_reads, key=lambda l: (-stack.locus_reads[l], order[l]))
            stack.share = stack.locus_reads[stack.locus] / matched


def model_loci(runs):
    """The model's loci: each stack merged into one -> the locus's first stack, under whose
    number Genotype.txt and Calls.tsv give the locus's calls; and the finder of each locus's
    region between its flanks."""
    primary, finders = {}, {}
    for run in runs:
        for row in run.model_loci:
            for member in row.stacks:
                primary[run.prefix + member] = run.prefix + row.stack
            finders[run.prefix + row.stack] = AnchorRegion(row.left_flank, row.right_flank)
    return primary, finders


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


def primer_locus(row):
    """The primer locus a Loci.tsv row is a product of: its own name, X for a second product of
    X's primers, "" for a row of none."""
    if row.product == "locus":
        return row.locus or "."
    return (row.product or "").partition(pt.SECOND_PRODUCT)[2]


def primer_locus_stacks(run, loci):
    """The loci of a run with the primer table as stacks, each under its primer locus (a second
    product X.2 under X, noted second_product_of:X) with the Depth.txt stacks merged into it, and
    the reads of each sample and length its calls were made from (Lengths.tsv)."""
    stacks = []
    for row in run.model_loci:
        locus = primer_locus(row)
        if not locus:
            raise pt.TableError(f"{run.path('Loci.tsv')} line {row.line}: not a Loci.tsv row of a run with a "
                                "primer table")
        if locus not in loci:
            raise pt.TableError(f"{run.path('Loci.tsv')} line {row.line}: locus {locus} is not a locus of the "
                                "primer tables")
        stack = Stack(run.prefix + row.stack, row.left_flank, row.motif, row.right_flank)
        stack.locus, stack.share, stack.reads = locus, 1.0, row.reads
        stack.note = "" if row.product == "locus" else row.product
        # Reads that end before the reverse primer leave a locus measured between anchors.
        stack.measured_between = row.measured_between
        stack.members = {run.prefix + m for m in row.stacks if m}
        stacks.append(stack)
    by_name = {stack.name: stack for stack in stacks}
    for row in run.lengths:
        stack = by_name.get(run.prefix + row.stack)
        if stack is None:
            raise pt.TableError(f"{run.path('Lengths.tsv')} line {row.line}: stack {row.stack} is not in Loci.tsv")
        stack.lengths.setdefault(row.length, Counter())[row.sample] += row.reads
    return stacks


def order_primer_stacks(model, others, loci):
    """Each locus's stack (None without one): the first of its own product; further ones are
    extra stacks of the locus. Returns it and each locus's stacks, its stack first, then its
    second products and the rest in table order."""
    main = dict.fromkeys(loci)
    for stack in model:
        if stack.note == "" and main[stack.locus] is None:
            main[stack.locus] = stack
        elif stack.note == "":
            stack.note = "extra_stack_of_locus"
    by_locus = {locus: [] if stack is None else [stack] for locus, stack in main.items()}
    for stack in model + others:
        if stack.locus is not None and stack is not main[stack.locus]:
            by_locus[stack.locus].append(stack)
    return main, by_locus


def primer_stacks(runs, loci, stacks, model_calls, primers):
    """The stacks of a run with the primer table: the model's loci, then Tandora's stacks of no
    locus of it (their lengths are not the calls', so they give no allele counts). Returns the
    stacks, each locus's stacks (its stack first), each locus's stack (None without one) and the
    finder of each model locus's region: between the primers, or between the anchors where its
    reads end before the reverse primer. The model's loci gain their depth from Calls.tsv."""
    model = [stack for run in runs for stack in primer_locus_stacks(run, loci)]
    by_name = {stack.name: stack for stack in model}
    for (name, sample), call in model_calls.items():
        if name in by_name and call.depth:
            by_name[name].depth[sample] = call.depth
    covered = set(by_name).union(*(stack.members for stack in model))
    others = [stack for stack in stacks if stack.name not in covered]
    for stack in others:
        stack.lengths = {}
        stack.note = "no_locus" if stack.locus is None else "extra_stack_of_locus"
    main, by_locus = order_primer_stacks(model, others, loci)
    finders = {stack.name: AnchorRegion(stack.left, stack.right) if stack.measured_between == "anchors"
               else PrimerRegion(*primers[stack.locus]) for stack in model}
    return model + others, by_locus, main, finders


def genotype_row(locus, sample, stack, calls):
    """The cell's genotype from Genotype.txt, its model columns NA."""
    if stack is None:
        return [locus, sample, "NA", "NA", "0", "NA", "no_reads"] + ["NA"] * 6
    depth = stack.depth[sample]
    call = calls.get((stack.call_name, sample))
    if depth == 0:
        a1 = a2 = "NA"
        status = "no_reads"
    elif call is None or call.too_few_reads:
        a1 = a2 = "NA"
        status = "too_few_reads"
    elif call.unscored:
        a1 = a2 = "NA"
        status = "unscored"
    else:
        (a1, a2), status = call.texts(), "called"
    return [locus, sample, a1, a2, str(depth), stack.name, status] + ["NA"] * 6


def model_columns(row, stack, model_calls):
    """The quality and flags of the cell's Calls.tsv row, and the sequences of a call."""
    call = model_calls.get((stack.call_name, row[SAMPLE])) if stack is not None else None
    if call is None:
        return ["NA", "NA", "NA", "NA"]
    sequences = [region or "NA" for region in call.regions()] if row[STATUS] == "called" else ["NA", "NA"]
    return [str(call.quality), ",".join(call.flags) or ".", *sequences]


def add_model_columns(rows, cell_stacks, model_calls, with_primers):
    for row, stack in zip(rows, cell_stacks):
        row[QUALITY:SEQUENCE2 + 1] = model_columns(row, stack, model_calls)
        # Reads that all end before the reverse primer measure no allele: the sample has reads
        # and carries an allele longer than them, which is no call, not a missing sample.
        if with_primers and row[STATUS] == "no_reads" and "long_allele" in row[FLAGS].split(","):
            row[STATUS] = "unscored"


def add_isoallele_sequences(rows, stacks_of_rows, model_calls, finders, seqstat_of):
    """A homozygous call flagged isoalleles carries two sequences at its one length: an isoallele
    heterozygote. Calls.tsv gives the most-read one; the other is the most-read other region of
    that length between the locus's flanks (with the primers, between the primers) among the
    sample's distinct reads (seqStat.txt, read once per Tandora run that has such a call), when it
    has NEW_SEQUENCE_READS reads or more. finders maps a locus's stack to its region finder."""
    wanted = defaultdict(list)  # seqStat.txt -> [(row, the call's key)]
    for row, stack in zip(rows, stacks_of_rows):
        if row[STATUS] == "called" and row[ALLELE1] == row[ALLELE2] and "isoalleles" in row[FLAGS].split(",") \
                and stack.call_name in finders:
            wanted[seqstat_of(stack)].append((row, (stack.call_name, row[SAMPLE])))
    for path, cells in wanted.items():
        counts = count_regions(path, [key for _, key in cells], finders)
        for row, key in cells:
            length = int(row[ALLELE1])
            others = [(reads, region) for (region, measured), reads in counts[key].items()
                      if measured == length and region != row[SEQUENCE1] and reads >= alleles.NEW_SEQUENCE_READS]
            if others:
                reads, row[SEQUENCE2] = max(others)
                model_calls[key] = dataclasses.replace(model_calls[key], reads2=reads)


def name_alleles(rows, model_calls, stacks_of_rows, keys, registry, source, out):
    """Fills the allele names of the called rows from the registry."""
    cells, named = [], []
    for row, stack in zip(rows, stacks_of_rows):
        if row[STATUS] != "called" or row[SEQUENCE1] == "NA" or row[SEQUENCE2] == "NA":
            continue
        call = model_calls[(stack.call_name, row[SAMPLE])]
        cells.append([alleles.CalledAllele(row[LOCUS], keys[row[LOCUS]], int(row[ALLELE1 + i]), row[SEQUENCE1 + i],
                                           reads)
                      for i, reads in enumerate((call.reads1, call.reads2))])
        named.append(row)
    names = alleles.name_calls(registry, cells, source, os.path.join(out, "alleles_counted.tsv"))
    for row, (first, second) in zip(named, names):
        row[NAME1], row[NAME2] = first, second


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


def locus_primers(runs):
    """Each locus's primers (forward, reverse) as the first run that has the locus gives them."""
    primers = {}
    for run in runs:
        for locus, forward, reverse in run.primers:
            primers.setdefault(locus, (forward, reverse))
    return primers


def print_summary(stacks, loci, main_stack):
    named = sum(1 for s in stacks if s.locus)
    print(f"name_stacks: {len(stacks)} stacks, {named} named, "
          f"{sum(1 for s in stacks if s.note == 'extra_stack_of_locus')} extra stacks of a locus, "
          f"{len(stacks) - named} without a locus")
    missing = [locus for locus in loci if main_stack[locus] is None]
    if missing:
        print("name_stacks: loci without a stack: " + " ".join(missing))


def name_stacks(options):
    """The step: Tandora's tables read, its stacks named by locus, the cells' genotypes (with the
    model, their alleles named in the registry), then the three tables written."""
    runs = demux_tree.read_runs(options.runs)
    primers = locus_primers(runs)
    keys = {locus: alleles.primer_key(forward, reverse) for locus, (forward, reverse) in primers.items()}
    samples = demux_tree.samples_of(runs)
    loci = demux_tree.loci_of(runs)

    tandora_runs = read_tandora_runs(options, loci)
    stacks = [stack for run in tandora_runs for stack in run.stacks]
    calls = {key: call for run in tandora_runs for key, call in run.calls.items()}
    model_calls = {key: call for run in tandora_runs for key, call in run.model_calls.items()}
    if options.mode == "joint":
        if options.origins:
            count_origin_reads(stacks, os.path.join(options.tandora, "origins.tsv"), loci)
        else:
            count_locus_reads(stacks, runs)
        choose_loci(stacks, loci)
    primary, finders = model_loci(tandora_runs)
    # The model merges the stacks of one locus and calls it under its first stack's number.
    for stack in stacks:
        stack.call_name = primary.get(stack.name, stack.name)
    if options.primers:
        stacks, by_locus, main_stack, finders = primer_stacks(tandora_runs, loci, stacks, model_calls, primers)
    else:
        by_locus = locus_stacks(stacks, loci)
        main_stack = {locus: (by_locus[locus] or [None])[0] for locus in loci}

    cell_stacks = [main_stack[locus] for locus in loci for _ in samples]
    rows = [genotype_row(locus, sample, stack, calls)
            for (locus, sample), stack in zip(((l, s) for l in loci for s in samples), cell_stacks)]
    if options.model:
        add_model_columns(rows, cell_stacks, model_calls, options.primers)
        add_isoallele_sequences(rows, cell_stacks, model_calls, finders, lambda stack: os.path.join(
            options.tandora, *stack.name.split("/")[:-1], "seqStat.txt"))
        name_alleles(rows, model_calls, cell_stacks, keys, options.registry, options.source, options.out)
    write_table(os.path.join(options.out, "stacks.tsv"), pt.STACKS_COLUMNS,
                ([s.name, s.locus or "NA", f"{s.share:.3f}", str(s.reads), s.motif, s.left, s.right, s.note]
                 for s in stacks))
    write_table(os.path.join(options.out, "genotypes.tsv"), GENOTYPE_HEADER, rows)
    write_table(os.path.join(options.out, "allele_counts.tsv"), pt.ALLELE_COUNT_COLUMNS,
                allele_count_rows(loci, samples, by_locus))
    print_summary(stacks, loci, main_stack)


def main(argv):
    options = parse_arguments(argv)
    try:
        name_stacks(options)
    except (pt.TableError, alleles.RegistryError) as e:
        sys.exit(f"name_stacks: {e}")


if __name__ == "__main__":
    main(sys.argv)

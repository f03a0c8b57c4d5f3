#!/usr/bin/env python3
"""A readable report of one pipeline run on a simulated run: how the pairs were assigned to
loci and samples, which genotypes were called, and how both agree with the simulator's truth.

    text_report.py SIM_DIR DEMUX_DIR GENOTYPE_DIR [DETAILS_DIR]

SIM_DIR is ampsim's output (its truth/ folder is read), DEMUX_DIR Sortaplex's output directory,
GENOTYPE_DIR Tandora's. With DETAILS_DIR, three tables are written there as well:
assignments.tsv (pairs per sample and locus), genotype_calls.tsv (truth and call per sample and
locus) and summary.tsv (the overall figures, one "name<TAB>value" per line).

Tandora's stacks are matched to the simulated loci as workflow/scripts/stack_loci.py does: by
their flanks (in Depth.txt, or Loci.tsv in the accurate mode), a locus being scored on its
deepest stack, or by the locus Loci.tsv names where Tandora ran with --primers, the truth then
being in amplicon lengths (primers included). A call counts as concordant when both lengths
equal the true ones; concordance is taken over the calls made (two lengths), and the call rate
over the sample-locus combinations that had reads.
"""
import os
import sys
from collections import Counter, defaultdict
from dataclasses import dataclass, field

# The shared table readers live beside the workflow's steps.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "workflow", "scripts"))
from program_tables import (TableError, assigned_pairs, existing, read_stack_calls,  # noqa: E402
                            read_truth_genotypes, read_truth_loci, true_pairs)
from stack_loci import StackLoci, match_stacks, truth_in_call_lengths  # noqa: E402

GENOTYPE_WIDTHS = (6, 5, 18, 6, 5, 6, 5, 5, 4, 4, 7, 9)


class ReportError(Exception):
    pass


def pct(part, whole, decimals=1):
    return f"{100.0 * part / whole:5.{decimals}f}%" if whole else "    -"


@dataclass
class Truth:
    sim: str
    loci: list
    genotypes: list
    samples: list
    pairs: dict   # pair name -> TruePair


def read_truth(sim):
    genotypes = read_truth_genotypes(os.path.join(sim, "truth", "genotypes.tsv"))
    return Truth(sim=sim, loci=read_truth_loci(os.path.join(sim, "truth", "loci.tsv")), genotypes=genotypes,
                 samples=list(dict.fromkeys(g.sample for g in genotypes)),
                 pairs={p.pair: p for p in true_pairs(existing(os.path.join(sim, "truth", "pairs.tsv")))})


@dataclass
class Assignment:
    """Sortaplex's assignment of the pairs, against the truth."""
    rows: int = 0
    unassigned: int = 0           # pairs without a locus
    lost_ssr: int = 0             # of them, SSR pairs
    with_sample: int = 0
    right_sample: int = 0
    wrong_sample: int = 0
    assigned: Counter = field(default_factory=Counter)    # (locus, sample) -> pairs
    locus_only: Counter = field(default_factory=Counter)  # locus -> pairs with a locus but no sample


def count_assignment(summary, truth_pairs):
    a = Assignment()
    for pair in assigned_pairs(summary):
        a.rows += 1
        truth = truth_pairs.get(pair.name)
        if truth is None:
            raise ReportError(f"pair {pair.pair} is not in the truth")
        if not pair.locus:
            a.unassigned += 1
            a.lost_ssr += truth.kind == "ssr"
        elif pair.sample:
            a.assigned[(pair.locus, pair.sample)] += 1
            a.with_sample += 1
            if pair.sample == truth.sample and pair.locus == truth.locus:
                a.right_sample += 1
            else:
                a.wrong_sample += 1
        else:
            a.locus_only[pair.locus] += 1
    if a.rows != len(truth_pairs):
        raise ReportError(f"Assigned_Summary.txt has {a.rows} pairs, the truth {len(truth_pairs)}")
    return a


def assignment_lines(a, truth):
    rows = a.rows
    kinds = Counter(p.kind for p in truth.pairs.values())
    names = [l.locus for l in truth.loci]
    width = max(6, max(len(n) for n in names))

    def row(label, counts):
        return "  " + label.ljust(8) + "".join(str(c).rjust(width + 1) for c in counts) + str(sum(counts)).rjust(8)

    return [
        "Demultiplexing (Sortaplex)",
        f"  pairs {rows}; with a locus {rows - a.unassigned} ({pct(rows - a.unassigned, rows).strip()}), "
        f"with locus and sample {a.with_sample} ({pct(a.with_sample, rows).strip()})",
        f"  truth: {kinds['ssr']} SSR pairs, {kinds['dimer']} primer dimers, {kinds['offtarget']} off-target;"
        f" SSR pairs without a locus: {a.lost_ssr}",
        f"  of the pairs given a sample: {a.right_sample} right, {a.wrong_sample} wrong "
        f"({pct(a.wrong_sample, a.with_sample, 2).strip()})",
        "",
        "  pairs per sample and locus (with a sample)",
        "  " + "sample".ljust(8) + "".join(n.rjust(width + 1) for n in names) + "total".rjust(8),
        *(row(s, [a.assigned[(n, s)] for n in names]) for s in truth.samples),
        row("no sample", [a.locus_only[n] for n in names]),
        f"  pairs without a locus: {a.unassigned}",
        "",
    ]


def cell_status(pairs, call, truth):
    if pairs == 0:
        return "no reads"
    if call is None:
        return "no call"
    if call.unscored:
        return "unscored"
    if call.too_few_reads:
        return "too few reads"
    return "concordant" if (call.allele1, call.allele2) == truth else "discordant"


@dataclass
class Scores:
    stacks: StackLoci
    called_stacks: set
    per_locus: dict               # locus -> status -> cells
    cells: list                   # (locus, sample, truth, pairs, call, status)
    total: Counter = field(default_factory=Counter)


def score_calls(geno, truth):
    stacks = match_stacks(geno, truth.loci)
    genotypes = truth_in_call_lengths(truth.sim, truth.loci, stacks.amplicon_loci, truth.genotypes)
    calls = {(c.stack, c.sample): c for c in read_stack_calls(os.path.join(geno, "Genotype.txt"))}
    scores = Scores(stacks, {stack for stack, _ in calls}, defaultdict(Counter), [])
    for g in genotypes:
        call = calls.get((stacks.main_stack.get(g.locus), g.sample))
        status = cell_status(g.pairs, call, (g.allele1, g.allele2))
        scores.per_locus[g.locus][status] += 1
        scores.cells.append((g.locus, g.sample, (g.allele1, g.allele2), g.pairs, call, status))
    for l in truth.loci:
        scores.total.update(scores.per_locus[l.locus])
    return scores


def cell_figures(k):
    """(cells with reads, calls made) of a status count."""
    return sum(k.values()) - k["no reads"], k["concordant"] + k["discordant"]


def genotype_lines(scores, truth):
    header = ("locus", "motif", "alleles", "stacks", "cells", "called", "right", "wrong", "few", "unsc",
              "concord", "call rate")
    out = ["Genotypes (Tandora)", "  " + "  ".join(h.rjust(w) for h, w in zip(header, GENOTYPE_WIDTHS))]
    locus_of = scores.stacks.locus_of
    for l in truth.loci:
        k = scores.per_locus[l.locus]
        cells, called = cell_figures(k)
        nstacks = sum(1 for stack in scores.called_stacks if locus_of.get(stack) == l.locus)
        alleles = l.amplicon_lengths() if l.locus in scores.stacks.amplicon_loci else l.allele_bases
        values = (l.locus, l.motif, alleles, str(nstacks), str(cells), str(called), str(k["concordant"]),
                  str(k["discordant"]), str(k["too few reads"]), str(k["unscored"]),
                  pct(k["concordant"], called), pct(called, cells))
        out.append("  " + "  ".join(v.rjust(w) for v, w in zip(values, GENOTYPE_WIDTHS)))
    total = scores.total
    cells, called = cell_figures(total)
    unmapped = sum(1 for stack in scores.called_stacks if stack not in locus_of)
    out.append(f"  overall: {called} genotypes called of {cells} sample-locus combinations with reads "
               f"(call rate {pct(called, cells).strip()}); {total['concordant']} concordant, "
               f"{total['discordant']} discordant: concordance {pct(total['concordant'], called).strip()}")
    out.append(f"  {total['too few reads']} too few reads, {total['unscored']} unscored, {total['no call']} without a "
               f"call line, {total['no reads']} without reads; {unmapped} called stacks match no locus")
    return out


def write_details(details, a, scores, truth):
    names = [l.locus for l in truth.loci]
    os.makedirs(details, exist_ok=True)
    with open(os.path.join(details, "assignments.tsv"), "w") as f:
        f.write("sample\t" + "\t".join(names) + "\n")
        for s in truth.samples:
            f.write(s + "\t" + "\t".join(str(a.assigned[(n, s)]) for n in names) + "\n")
        f.write("no_sample\t" + "\t".join(str(a.locus_only[n]) for n in names) + "\n")
    main_stack = scores.stacks.main_stack
    with open(os.path.join(details, "genotype_calls.tsv"), "w") as f:
        f.write("locus\tsample\ttrue1\ttrue2\tpairs\tstack\tcall1\tcall2\tstatus\n")
        for name, sample, true, pairs, call, status in scores.cells:
            a1, a2 = call.texts() if call else ("", "")
            f.write(f"{name}\t{sample}\t{true[0]}\t{true[1]}\t{pairs}\t{main_stack.get(name, '')}\t"
                    f"{a1}\t{a2}\t{status}\n")
    cells, called = cell_figures(scores.total)
    with open(os.path.join(details, "summary.tsv"), "w") as f:
        for key, value in (("pairs", a.rows), ("locus_assigned", a.rows - a.unassigned),
                           ("sample_assigned", a.with_sample), ("sample_right", a.right_sample),
                           ("sample_wrong", a.wrong_sample), ("cells_with_reads", cells),
                           ("called", called), ("concordant", scores.total["concordant"]),
                           ("discordant", scores.total["discordant"])):
            f.write(f"{key}\t{value}\n")


def main(argv):
    if len(argv) not in (4, 5):
        sys.exit(__doc__.strip())
    sim, demux, geno = argv[1:4]
    details = argv[4] if len(argv) == 5 else None
    try:
        truth = read_truth(sim)
        assignment = count_assignment(os.path.join(demux, "Assigned_Summary.txt"), truth.pairs)
        scores = score_calls(geno, truth)
    except (TableError, ReportError) as e:
        sys.exit(f"text_report: {e}")
    print("\n".join(assignment_lines(assignment, truth) + genotype_lines(scores, truth)))
    if details:
        write_details(details, assignment, scores, truth)


if __name__ == "__main__":
    main(sys.argv)

#!/usr/bin/env python3
"""A readable report of one pipeline run on a simulated run: how the pairs were assigned to
loci and samples, which genotypes were called, and how both agree with the simulator's truth.

    report.py SIM_DIR DEMUX_DIR GENOTYPE_DIR [DETAILS_DIR]

SIM_DIR is ampsim's output (its truth/ folder is read), DEMUX_DIR Sortaplex's output directory,
GENOTYPE_DIR Tandora's. With DETAILS_DIR, three tables are written there as well:
assignments.tsv (pairs per sample and locus), genotype_calls.tsv (truth and call per sample and
locus) and summary.tsv (the overall figures, one "name<TAB>value" per line).

Tandora numbers stacks, not loci: each stack is matched to the locus whose flanks its own flanks
(in Depth.txt, or Loci.tsv in the accurate mode) resemble most, and a locus is scored on its
deepest stack. A call counts as
concordant when both lengths equal the true ones; concordance is taken over the calls made
(two lengths), and the call rate over the sample-locus combinations that had reads.
"""
import gzip
import os
import sys
from collections import Counter, defaultdict


def open_text(path):
    if os.path.exists(path):
        return open(path)
    if os.path.exists(path + ".gz"):
        return gzip.open(path + ".gz", "rt")
    sys.exit(f"report: {path} not found")


def read_tsv(path):
    with open_text(path) as f:
        header = f.readline().rstrip("\n").split("\t")
        return [dict(zip(header, line.rstrip("\n").split("\t"))) for line in f if line.strip()]


def hamming(a, b):
    return sum(x != y for x, y in zip(a, b)) + abs(len(a) - len(b))


def flank_distance(locus, left, right):
    """Fewest differences between a stack's flanks and the locus's, allowing the repeat's ends
    to have been placed a few bases off in the seed read."""
    ext_left = locus["forward_primer"] + locus["left_flank"]
    ext_right = locus["right_flank"] + locus["reverse_primer_rc"]
    best_left = min(hamming(left, ext_left[len(ext_left) - 1 - len(left) + s:len(ext_left) - 1 + s])
                    for s in range(-4, 1))
    best_right = min(hamming(right, ext_right[1 + s:1 + s + len(right)]) for s in range(0, 5))
    return best_left + best_right


def region_flank_distance(locus, left, right):
    """The same for flanks taken right beside the region between them (the accurate mode's
    Loci.tsv), which may end a few bases off where a flank's first bases resemble the repeat."""
    ext_left = locus["forward_primer"] + locus["left_flank"]
    ext_right = locus["right_flank"] + locus["reverse_primer_rc"]
    best_left = min(hamming(left, ext_left[max(0, len(ext_left) - len(left) + s):len(ext_left) + s])
                    for s in range(-5, 1))
    best_right = min(hamming(right, ext_right[s:s + len(right)]) for s in range(0, 6))
    return best_left + best_right


def complement(seq):
    return seq[::-1].translate(str.maketrans("ACGTN", "TGCAN"))


def pct(part, whole, decimals=1):
    return f"{100.0 * part / whole:5.{decimals}f}%" if whole else "    -"


def main(argv):
    if len(argv) not in (4, 5):
        sys.exit(__doc__.strip())
    sim, demux, geno = argv[1:4]
    details = argv[4] if len(argv) == 5 else None

    loci = read_tsv(os.path.join(sim, "truth", "loci.tsv"))
    for l in loci:
        l["reverse_primer_rc"] = complement(l["reverse_primer"])
    locus_names = [l["locus"] for l in loci]
    truth_cells = read_tsv(os.path.join(sim, "truth", "genotypes.tsv"))
    samples = []
    for c in truth_cells:
        if c["sample"] not in samples:
            samples.append(c["sample"])
    truth_pairs = {p["pair"]: p for p in read_tsv(os.path.join(sim, "truth", "pairs.tsv"))}

    # Demultiplexing.
    assigned = Counter()          # (locus, sample) -> pairs
    locus_only = Counter()        # locus -> pairs with a locus but no sample
    unassigned = 0
    right_locus = right_sample = wrong_sample = with_sample = 0
    lost_ssr = 0
    rows = 0
    with open(os.path.join(demux, "Assigned_Summary.txt")) as f:
        for line in f:
            if line.startswith("total PE reads:"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 5:
                sys.exit(f"report: unexpected line in Assigned_Summary.txt: {line!r}")
            rows += 1
            pair, _, _, sample, locus = fields
            truth = truth_pairs.get(pair.lstrip("@"))
            if truth is None:
                sys.exit(f"report: pair {pair} is not in the truth")
            if not locus:
                unassigned += 1
                if truth["kind"] == "ssr":
                    lost_ssr += 1
                continue
            right_locus += locus == truth["locus"]
            if sample:
                assigned[(locus, sample)] += 1
                with_sample += 1
                if sample == truth["sample"] and locus == truth["locus"]:
                    right_sample += 1
                else:
                    wrong_sample += 1
            else:
                locus_only[locus] += 1
    if rows != len(truth_pairs):
        sys.exit(f"report: Assigned_Summary.txt has {rows} pairs, the truth {len(truth_pairs)}")

    out = []
    out.append("Demultiplexing (Sortaplex)")
    out.append(f"  pairs {rows}; with a locus {rows - unassigned} ({pct(rows - unassigned, rows).strip()}), "
               f"with locus and sample {with_sample} ({pct(with_sample, rows).strip()})")
    kinds = Counter(p["kind"] for p in truth_pairs.values())
    out.append(f"  truth: {kinds['ssr']} SSR pairs, {kinds['dimer']} primer dimers, {kinds['offtarget']} off-target;"
               f" SSR pairs without a locus: {lost_ssr}")
    out.append(f"  of the pairs given a sample: {right_sample} right, {wrong_sample} wrong "
               f"({pct(wrong_sample, with_sample, 2).strip()})")
    out.append("")
    width = max(6, max(len(n) for n in locus_names))
    out.append("  pairs per sample and locus (with a sample)")
    out.append("  " + "sample".ljust(8) + "".join(n.rjust(width + 1) for n in locus_names) + "total".rjust(8))
    for s in samples:
        counts = [assigned[(n, s)] for n in locus_names]
        out.append("  " + s.ljust(8) + "".join(str(c).rjust(width + 1) for c in counts) + str(sum(counts)).rjust(8))
    counts = [locus_only[n] for n in locus_names]
    out.append("  " + "no sample".ljust(8) + "".join(str(c).rjust(width + 1) for c in counts) + str(sum(counts)).rjust(8))
    out.append(f"  pairs without a locus: {unassigned}")
    out.append("")

    # Genotypes.
    stacks = {}  # stack id -> [left, right, total reads]
    distance = flank_distance
    loci_table = os.path.join(geno, "Loci.tsv")
    if os.path.exists(loci_table):
        # The accurate mode: one row per locus, named by its first stack, with the flanks right
        # beside the region between them.
        for row in read_tsv(loci_table):
            stacks[row["stack"]] = [row["left_flank"], row["right_flank"], int(row["reads"])]
        distance = region_flank_distance
    else:
        with open(os.path.join(geno, "Depth.txt")) as f:
            f.readline()
            for line in f:
                fields = line.rstrip("\n").split("\t")
                left, rest = fields[1].split("(", 1)
                right = rest.split(")", 1)[1]
                entry = stacks.setdefault(fields[0], [left, right, 0])
                entry[2] += int(fields[3])
    stack_locus = {}
    for sid, (left, right, _) in stacks.items():
        best = min(loci, key=lambda l: distance(l, left, right))
        if distance(best, left, right) <= 6:
            stack_locus[sid] = best["locus"]
    main_stack = {}
    for sid, name in stack_locus.items():
        if name not in main_stack or stacks[sid][2] > stacks[main_stack[name]][2]:
            main_stack[name] = sid
    calls = {}
    called_stacks = set()
    with open(os.path.join(geno, "Genotype.txt")) as f:
        f.readline()
        for line in f:
            sid, sample, a1, a2 = line.rstrip("\n").split("\t")
            calls[(sid, sample)] = (a1, a2)
            called_stacks.add(sid)

    per_locus = defaultdict(Counter)
    detail_rows = []
    for c in truth_cells:
        name, sample, pairs = c["locus"], c["sample"], int(c["pairs"])
        truth = (int(c["allele1"]), int(c["allele2"]))
        call = calls.get((main_stack.get(name), sample))
        if pairs == 0:
            status = "no reads"
        elif call is None:
            status = "no call"
        elif call[0] == "Unscored":
            status = "unscored"
        elif call == ("0", "0"):
            status = "too few reads"
        elif (int(call[0]), int(call[1])) == truth:
            status = "concordant"
        else:
            status = "discordant"
        per_locus[name][status] += 1
        detail_rows.append((name, sample, truth, pairs, call, status))

    out.append("Genotypes (Tandora)")
    header = ("locus", "motif", "alleles", "stacks", "cells", "called", "right", "wrong", "few", "unsc",
              "concord", "call rate")
    out.append("  " + "  ".join(h.rjust(w) for h, w in zip(header, (6, 5, 18, 6, 5, 6, 5, 5, 4, 4, 7, 9))))
    total = Counter()
    for l in loci:
        name = l["locus"]
        k = per_locus[name]
        cells = sum(k.values()) - k["no reads"]
        called = k["concordant"] + k["discordant"]
        nstacks = sum(1 for sid in called_stacks if stack_locus.get(sid) == name)
        values = (name, l["motif"], l["allele_bases"], str(nstacks), str(cells), str(called), str(k["concordant"]),
                  str(k["discordant"]), str(k["too few reads"]), str(k["unscored"]),
                  pct(k["concordant"], called), pct(called, cells))
        out.append("  " + "  ".join(v.rjust(w) for v, w in zip(values, (6, 5, 18, 6, 5, 6, 5, 5, 4, 4, 7, 9))))
        total.update(k)
    cells = sum(total.values()) - total["no reads"]
    called = total["concordant"] + total["discordant"]
    unmapped = sum(1 for sid in called_stacks if sid not in stack_locus)
    out.append(f"  overall: {called} genotypes called of {cells} sample-locus combinations with reads "
               f"(call rate {pct(called, cells).strip()}); {total['concordant']} concordant, "
               f"{total['discordant']} discordant: concordance {pct(total['concordant'], called).strip()}")
    out.append(f"  {total['too few reads']} too few reads, {total['unscored']} unscored, {total['no call']} without a "
               f"call line, {total['no reads']} without reads; {unmapped} called stacks match no locus")
    print("\n".join(out))

    if details:
        os.makedirs(details, exist_ok=True)
        with open(os.path.join(details, "assignments.tsv"), "w") as f:
            f.write("sample\t" + "\t".join(locus_names) + "\n")
            for s in samples:
                f.write(s + "\t" + "\t".join(str(assigned[(n, s)]) for n in locus_names) + "\n")
            f.write("no_sample\t" + "\t".join(str(locus_only[n]) for n in locus_names) + "\n")
        with open(os.path.join(details, "genotype_calls.tsv"), "w") as f:
            f.write("locus\tsample\ttrue1\ttrue2\tpairs\tstack\tcall1\tcall2\tstatus\n")
            for name, sample, truth, pairs, call, status in detail_rows:
                a1, a2 = call if call else ("", "")
                f.write(f"{name}\t{sample}\t{truth[0]}\t{truth[1]}\t{pairs}\t{main_stack.get(name, '')}\t"
                        f"{a1}\t{a2}\t{status}\n")
        with open(os.path.join(details, "summary.tsv"), "w") as f:
            for key, value in (("pairs", rows), ("locus_assigned", rows - unassigned),
                               ("sample_assigned", with_sample), ("sample_right", right_sample),
                               ("sample_wrong", wrong_sample), ("cells_with_reads", cells),
                               ("called", called), ("concordant", total["concordant"]),
                               ("discordant", total["discordant"])):
                f.write(f"{key}\t{value}\n")


if __name__ == "__main__":
    main(sys.argv)

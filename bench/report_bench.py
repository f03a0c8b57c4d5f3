#!/usr/bin/python3
"""Size and speed of the HTML report on a large synthetic output folder.

    bench/report_bench.py [--samples 384] [--loci 48] [--jobs N] [--model] [--out DIR]

Writes a synthetic output folder (every table the report reads, with a truth; with --model also
the model's quality, flags, sequences and allele names in genotypes.tsv), times
report/build_report.py on it, and opens the report in headless Chromium: the time until the
page's load event, then the time to open one locus (its histograms unpacked and decoded).
Prints one "name<TAB>value" line per figure.
"""
import argparse
import math
import os
import random
import resource
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "report"))
from browser import Browser, find_chromium  # noqa: E402

OPEN_LOCUS = """(async () => {
    const start = performance.now();
    const details = document.getElementById("locus0");
    details.open = true;
    while (!details.unpackedPromise) await new Promise(r => setTimeout(r, 0));
    await details.unpackedPromise;
    // Images load as they scroll into view: wait for those on the first screen.
    const shown = [...details.querySelectorAll("img")].filter(i => i.getBoundingClientRect().top < innerHeight);
    await Promise.all(shown.map(i => i.decode()));
    return [performance.now() - start, shown.length];
})()"""


def write_table(path, header, rows):
    with open(path, "w") as f:
        f.write("\t".join(header) + "\n")
        for r in rows:
            f.write("\t".join(str(v) for v in r) + "\n")


def model_columns(rnd, row):
    """Quality, flags, sequences and names for a genotypes.tsv row: mostly sure calls, some
    doubtful or flagged."""
    if row[6] == "no_reads":
        return ["NA"] * 6
    quality = 99 if rnd.random() < 0.8 else rnd.randint(5, 60)
    flags = rnd.choice(("low_depth", "unexplained_peaks", "isoalleles")) if rnd.random() < 0.05 else "."
    if row[6] != "called":
        return [quality, flags, "NA", "NA", "NA", "NA"]
    return [quality, flags, "AC" * (row[2] // 2), "AC" * (row[3] // 2), row[2], row[3]]


def synthetic_out(out, samples, loci, seed=7, model=False):
    """A folder shaped like a real run: lognormal depth, stutter one unit shorter, a few calls
    that differ from the truth, drop-outs and unscored cells."""
    rnd = random.Random(seed)
    sample_names = [f"S{i + 1:03d}" for i in range(samples)]
    locus_names = [f"SSR{i + 1:02d}" for i in range(loci)]
    genotypes, counts, demux, truth, stacks = [], [], [], [], []
    for li, locus in enumerate(locus_names):
        unit = rnd.randint(2, 5)
        alleles = [unit * (rnd.randint(5, 8) + k) for k in range(rnd.randint(2, 7))]
        stack, locus_reads = li + 1, 0
        for sample in sample_names:
            a, b = sorted((rnd.choice(alleles), rnd.choice(alleles)))
            depth = 0 if rnd.random() < 0.03 else int(math.exp(rnd.gauss(math.log(50), 0.6)))
            truth.append((locus, sample, a, b, depth))
            reads = {}
            for allele in (a, b):
                share = depth / 2
                reads[allele] = reads.get(allele, 0) + int(share * 0.85)
                reads[allele - unit] = reads.get(allele - unit, 0) + int(share * 0.15)
            reads = {n: r for n, r in reads.items() if r > 0}
            total = sum(reads.values())
            locus_reads += total
            for n in sorted(reads):
                counts.append((locus, sample, stack, n, reads[n]))
            if total == 0:
                genotypes.append((locus, sample, "NA", "NA", 0, "NA", "no_reads"))
            elif total < 10:
                genotypes.append((locus, sample, "NA", "NA", total, stack, "too_few_reads"))
            elif rnd.random() < 0.02:
                genotypes.append((locus, sample, "NA", "NA", total, stack, "unscored"))
            else:
                call = (a, b) if rnd.random() > 0.08 else (b, b)
                genotypes.append((locus, sample, *call, total, stack, "called"))
            demux.append(("run1", sample, locus, total + rnd.randint(0, 5)))
        stacks.append((stack, locus, "1.000", locus_reads, "AC" * (unit // 2) + "G" * (unit % 2),
                       "ACGT" * 8, "TGCA" * 8, ""))
    for sample in sample_names:
        demux.append(("run1", sample, "unassigned", rnd.randint(0, 20)))
    demux += [("run1", "unassigned", locus_names[0], 40), ("run1", "unassigned", "unassigned", 900)]
    os.makedirs(os.path.join(out, "truth"), exist_ok=True)
    header = ("locus", "sample", "allele1", "allele2", "depth", "stack", "status")
    if model:
        header += ("quality", "flags", "sequence1", "sequence2", "allele1_name", "allele2_name")
        genotypes = [(*g, *model_columns(rnd, g)) for g in genotypes]
    write_table(os.path.join(out, "genotypes.tsv"), header, genotypes)
    write_table(os.path.join(out, "allele_counts.tsv"), ("locus", "sample", "stack", "length", "reads"), counts)
    write_table(os.path.join(out, "demux_summary.tsv"), ("run", "sample", "locus", "pairs"), demux)
    write_table(os.path.join(out, "stacks.tsv"),
                ("stack", "locus", "share", "reads", "motif", "left_flank", "right_flank", "note"), stacks)
    write_table(os.path.join(out, "truth", "genotypes.tsv"), ("locus", "sample", "allele1", "allele2", "pairs"),
                truth)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--samples", type=int, default=384)
    parser.add_argument("--loci", type=int, default=48)
    parser.add_argument("--jobs", type=int, default=min(6, os.cpu_count() or 1))
    parser.add_argument("--model", action="store_true", help="genotypes with the model's columns")
    parser.add_argument("--out", help="keep the synthetic folder here (default: a temporary folder)")
    args = parser.parse_args()

    out = args.out or tempfile.mkdtemp(prefix="report-bench-")
    try:
        synthetic_out(out, args.samples, args.loci, model=args.model)
        start = time.monotonic()
        cpu = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run([sys.executable, os.path.join(ROOT, "report", "build_report.py"), out,
                        "--jobs", str(args.jobs)], check=True)
        print(f"samples x loci\t{args.samples} x {args.loci}")
        wall = time.monotonic() - start
        used = resource.getrusage(resource.RUSAGE_CHILDREN)
        print(f"build wall seconds (--jobs {args.jobs})\t{wall:.1f}")
        print(f"build CPU seconds\t{used.ru_utime + used.ru_stime - cpu.ru_utime - cpu.ru_stime:.1f}")
        print(f"report.html MB\t{os.path.getsize(os.path.join(out, 'report.html')) / 1e6:.2f}")
        chromium = find_chromium()
        if chromium is None:
            print("open\tskipped: chromium is not installed")
            return
        with Browser(chromium) as browser:
            start = time.monotonic()
            browser.open(os.path.join(out, "report.html"))
            print(f"open to load event seconds\t{time.monotonic() - start:.2f}")
            browser.evaluate('document.getElementById("locus0").scrollIntoView()')
            elapsed, shown = browser.evaluate(OPEN_LOCUS)
            print(f"open one locus ({args.samples} histograms, {shown} on screen) seconds\t{elapsed / 1000:.2f}")
            if browser.errors:
                sys.exit(f"report_bench: script errors in the page: {browser.errors}")
    finally:
        if not args.out:
            shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    main()

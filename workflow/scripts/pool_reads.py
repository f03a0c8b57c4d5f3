#!/usr/bin/env python3
"""Pools each sample's demultiplexed reads into one FASTQ file (the workflow does so on request:
its steps read the demultiplexed files themselves; run by hand, it prepares Tandora's input).

    pool_reads.py [--sample-list] OUT_DIR SUFFIX RUN DEMUX_DIR SAMPLE_TABLE PRIMER_TABLE [RUN ...]

writes OUT_DIR/<sample>SUFFIX for every sample of the runs: its R1 files of the Sortaplex trees
joined in the order of demux_tree.py, runs in the order given, loci in primer-table order (a
sample without reads gets an empty file). RUN is a name for the run, DEMUX_DIR Sortaplex's
output directory (-o), SAMPLE_TABLE and PRIMER_TABLE the files given to Sortaplex as -c and -p;
with Sortaplex -D every R1 file holds the reads that start with the forward primer. Gzip files
join by concatenation too (one gzip member after the other). A file is written under a
temporary name and renamed when complete, so an interrupted run never leaves a partial file
behind.

With --sample-list, OUT_DIR/sample_list.txt, the sample list Tandora reads (-f), names each
sample with the absolute path of its file; a sample without any read gets no file and is left
out of the list (an empty FASTQ file is not a valid Tandora input) and named on standard error,
and no sample with reads at all is an error.
"""
import gzip
import os
import shutil
import sys

import demux_tree
from program_tables import GZIP_MAGIC


def fail(message):
    sys.exit(f"pool_reads: {message}")


def pool(target, sources):
    partial = target + ".partial"
    try:
        with open(partial, "wb") as out:
            for source in sources:
                with open(source, "rb") as f:
                    shutil.copyfileobj(f, out, 1 << 20)
        os.replace(partial, target)
    except OSError as e:
        fail(f"{e.filename}: {e.strerror}")


def count_reads(path):
    with open(path, "rb") as f:
        packed = f.read(2) == GZIP_MAGIC
    with (gzip.open if packed else open)(path, "rb") as f:
        return sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 20), b"")) // 4


def write_sample_list(out, pooled):
    """OUT_DIR/sample_list.txt of the pooled samples (sample -> file), in order."""
    path = os.path.join(out, "sample_list.txt")
    try:
        with open(path + ".partial", "w") as f:
            f.writelines(f"{sample}\t{os.path.abspath(file)}\n" for sample, file in pooled.items())
        os.replace(path + ".partial", path)
    except OSError as e:
        fail(f"{e.filename}: {e.strerror}")


def main(argv):
    listing = argv[1:2] == ["--sample-list"]
    if listing:
        argv = argv[:1] + argv[2:]
    runs = demux_tree.read_runs(argv[3:])
    if runs is None:
        sys.exit(__doc__.strip())
    out, suffix = argv[1:3]
    for run in runs if listing else ():
        if not os.path.isdir(run.demux):
            fail(f"{run.demux} is not a directory")
    os.makedirs(out, exist_ok=True)
    sources = {sample: [] for sample in demux_tree.samples_of(runs)}
    for sample, run, locus, name in demux_tree.sample_files(runs):
        sources[sample].append(os.path.join(run.demux, locus, name))
    if not listing:
        for sample, paths in sources.items():
            pool(os.path.join(out, sample + suffix), paths)
        print(f"pool_reads: {len(sources)} samples pooled into {out}")
        return
    pooled = {sample: os.path.join(out, sample + suffix) for sample, paths in sources.items() if paths}
    for sample, path in pooled.items():
        pool(path, sources[sample])
    write_sample_list(out, pooled)
    reads = sum(count_reads(path) for path in pooled.values())
    print(f"pool_reads: {reads} reads of {len(pooled)} samples in {out}")
    empty = [sample for sample, paths in sources.items() if not paths]
    if empty:
        print("pool_reads: no reads, left out of the sample list: " + " ".join(empty), file=sys.stderr)
    if not pooled:
        fail("no sample has any read")


if __name__ == "__main__":
    main(sys.argv)

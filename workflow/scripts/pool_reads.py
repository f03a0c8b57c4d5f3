#!/usr/bin/env python3
"""Pools each sample's demultiplexed reads into one FASTQ file (on request: the workflow's
steps read the demultiplexed files themselves).

    pool_reads.py OUT_DIR SUFFIX RUN DEMUX_DIR SAMPLE_TABLE PRIMER_TABLE [RUN ...]

writes OUT_DIR/<sample>SUFFIX for every sample of the runs: its files of the Sortaplex trees
joined in the order of demux_tree.py (a sample without reads gets an empty file). Gzip files join
by concatenation too (one gzip member after the other). A file is written under a temporary name
and renamed when complete, so an interrupted run never leaves a partial file behind.
"""
import os
import shutil
import sys

import demux_tree


def pool(target, sources):
    partial = target + ".partial"
    try:
        with open(partial, "wb") as out:
            for source in sources:
                with open(source, "rb") as f:
                    shutil.copyfileobj(f, out, 1 << 20)
        os.replace(partial, target)
    except OSError as e:
        sys.exit(f"pool_reads: {e.filename}: {e.strerror}")


def main(argv):
    runs = demux_tree.read_runs(argv[3:])
    if runs is None:
        sys.exit(__doc__.strip())
    out, suffix = argv[1:3]
    os.makedirs(out, exist_ok=True)
    sources = {sample: [] for sample in demux_tree.samples_of(runs)}
    for sample, run, locus, name in demux_tree.sample_files(runs):
        sources[sample].append(os.path.join(run.demux, locus, name))
    for sample, paths in sources.items():
        pool(os.path.join(out, sample + suffix), paths)
    print(f"pool_reads: {len(sources)} samples pooled into {out}")


if __name__ == "__main__":
    main(sys.argv)

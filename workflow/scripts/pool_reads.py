#!/usr/bin/env python3
"""Pools FASTQ files into one file per target.

    pool_reads.py TARGET SOURCE... [-- TARGET SOURCE...]...

Each TARGET is written as the sources joined in the order given; a source that does not exist
(a sample without reads at a locus) is passed over. A target is written under a temporary name
and renamed when complete, so an interrupted run never leaves a partial file behind. Gzip
sources join by concatenation too (one gzip member after the other), into a TARGET ending in .gz.
"""
import os
import sys


def pool(target, sources):
    partial = target + ".partial"
    reads = size = 0
    try:
        with open(partial, "wb") as out:
            for source in sources:
                if not os.path.exists(source):
                    continue
                with open(source, "rb") as f:
                    while chunk := f.read(1 << 20):
                        out.write(chunk)
                        reads += chunk.count(b"\n")
                        size += len(chunk)
        os.replace(partial, target)
    except OSError as e:
        sys.exit(f"pool_reads: {e.filename}: {e.strerror}")
    print(f"pool_reads: {target}: " + (f"{size} bytes" if target.endswith(".gz") else f"{reads // 4} reads"))


def groups(args):
    group = []
    for arg in args + ["--"]:
        if arg == "--":
            if group:
                yield group
            group = []
        else:
            group.append(arg)


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__.strip())
    for target, *sources in groups(argv[1:]):
        pool(target, sources)


if __name__ == "__main__":
    main(sys.argv)

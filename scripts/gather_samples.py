#!/usr/bin/env python3
"""Gathers each sample's reads from Sortaplex's per-locus directories into one FASTQ file per
sample and writes the sample list that Tandora reads (-f).

    gather_samples.py DEMUX_DIR SAMPLE_TABLE PRIMER_TABLE OUT_DIR

DEMUX_DIR is Sortaplex's output directory (-o), SAMPLE_TABLE and PRIMER_TABLE the files given
to Sortaplex as -c and -p. Run Sortaplex with -D, so that every R1 file holds the reads that
start with the forward primer. For each sample, in sample-table order, the R1 files of all loci
(in primer-table order) are joined into OUT_DIR/<sample>.fastq; OUT_DIR/sample_list.txt names
each sample with the absolute path of its file. A sample without any read is left out of the
list (an empty FASTQ file is not a valid Tandora input) and named on standard error.
"""
import os
import sys


def tokens(path):
    try:
        with open(path) as f:
            return f.read().split()
    except OSError as e:
        sys.exit(f"gather_samples: cannot read {path}: {e.strerror}")


def groups_of_three(path):
    t = tokens(path)
    return [t[i:i + 3] for i in range(0, len(t) - len(t) % 3, 3)]


def main(argv):
    if len(argv) != 5:
        sys.exit(__doc__.strip())
    demux, sample_table, primer_table, out = argv[1:]
    if not os.path.isdir(demux):
        sys.exit(f"gather_samples: {demux} is not a directory")
    samples = []
    for name, _, _ in groups_of_three(sample_table):
        if name not in samples:
            samples.append(name)
    loci = []
    for name, _, _ in groups_of_three(primer_table):
        if name not in loci:
            loci.append(name)
    os.makedirs(out, exist_ok=True)
    listed, empty = [], []
    total = 0
    for sample in samples:
        path = os.path.abspath(os.path.join(out, sample + ".fastq"))
        size = 0
        with open(path, "wb") as target:
            for locus in loci:
                source = os.path.join(demux, locus, sample + ".R1.fastq")
                if os.path.exists(source):
                    with open(source, "rb") as f:
                        while chunk := f.read(1 << 20):
                            target.write(chunk)
                            size += len(chunk)
        if size == 0:
            os.remove(path)
            empty.append(sample)
            continue
        listed.append((sample, path))
        with open(path, "rb") as f:
            total += sum(1 for _ in f) // 4
    with open(os.path.join(out, "sample_list.txt"), "w") as f:
        for sample, path in listed:
            f.write(f"{sample}\t{path}\n")
    print(f"gather_samples: {total} reads of {len(listed)} samples in {out}")
    if empty:
        print("gather_samples: no reads, left out of the sample list: " + " ".join(empty), file=sys.stderr)
    if not listed:
        sys.exit("gather_samples: no sample has any read")


if __name__ == "__main__":
    main(sys.argv)

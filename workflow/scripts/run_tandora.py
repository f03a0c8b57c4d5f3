#!/usr/bin/env python3
"""Runs Tandora over the samples that have reads and checks that it wrote its tables.

    run_tandora.py [--allow-empty] TANDORA OUT_DIR THREADS OPTIONS FASTQ...

Each FASTQ (plain or gzip) is one sample, named by its file name without ".fastq" or
".fastq.gz". OUT_DIR/sample_list.txt lists the samples with reads (Tandora stops on an empty
file), by paths relative to the current folder, where Tandora runs; those without reads are named
on standard error. With --allow-empty, no sample with reads or no SSR in any read gives tables
without stacks (header lines only) instead of a failure: one locus of many may have failed to
amplify.
"""
import gzip
import os
import shlex
import subprocess
import sys

TABLES = ("seqStat.txt", "Depth.txt", "Genotype.txt")
MODEL_TABLES = ("Calls.tsv", "Loci.tsv")  # written with --model only


def write_empty_tables(out, samples, tables):
    headers = {
        "seqStat.txt": "ID\tSEQ\t" + "".join(f"{s}\t" for s in samples) + "\n",
        "Depth.txt": "stack_id\tmotif\tRepeats\ttotal_counts" + "".join(f"\t{s}" for s in samples) + "\n",
        "Genotype.txt": "stack\tsamples\tallel1\tallele2\n",
        "Calls.tsv": "stack\tsample\tallele1\tallele2\treads1\treads2\tdepth\tquality\tcall\tflags\t"
                     "sequence1\tsequence2\n",
        "Loci.tsv": "stack\tstacks\tmotif\tleft_flank\tright_flank\treads\tminus_one\tminus_two\tplus_one\t"
                    "background\tbalance\tconcentration\n",
    }
    for name in tables:
        if name == "seqStat.txt" and os.path.exists(os.path.join(out, name)):
            continue
        with open(os.path.join(out, name), "w") as f:
            f.write(headers[name])


def sample_name(path):
    name = os.path.basename(path)
    for suffix in (".fastq.gz", ".fastq"):
        if name.endswith(suffix):
            return name[:-len(suffix)]
    return name


def has_reads(path):
    if not path.endswith(".gz"):
        return os.path.getsize(path) > 0
    with gzip.open(path, "rb") as f:
        return f.read(1) != b""


def main(argv):
    args = argv[1:]
    allow_empty = bool(args) and args[0] == "--allow-empty"
    if allow_empty:
        args = args[1:]
    if len(args) < 4:
        sys.exit(__doc__.strip())
    tandora, out, threads, options, *fastqs = args
    os.makedirs(out, exist_ok=True)
    tables = TABLES + (MODEL_TABLES if "--model" in shlex.split(options) else ())
    for name in tables:
        if os.path.exists(os.path.join(out, name)):
            os.remove(os.path.join(out, name))
    listed, empty = [], []
    for path in fastqs:
        sample = sample_name(path)
        # Tandora's sample list is whitespace-separated and Tandora runs in this folder: the path
        # relative to it holds no whitespace where the workflow's folder itself does.
        (listed if has_reads(path) else empty).append((sample, os.path.relpath(path)))
    if empty:
        print("run_tandora: no reads, left out of the sample list: " + " ".join(s for s, _ in empty), file=sys.stderr)
    sample_list = os.path.join(out, "sample_list.txt")
    with open(sample_list, "w") as f:
        for sample, path in listed:
            f.write(f"{sample}\t{path}\n")
    if not listed:
        if allow_empty:
            print(f"run_tandora: no sample has reads; {out} holds no stack", file=sys.stderr)
            write_empty_tables(out, [], tables)
            return
        sys.exit("run_tandora: no sample has any read")
    command = [tandora, "-f", sample_list, "-o", out, "-t", threads] + shlex.split(options)
    print("run_tandora: " + shlex.join(command), flush=True)
    result = subprocess.run(command, stderr=subprocess.PIPE, text=True)
    sys.stderr.write(result.stderr)
    if result.returncode != 0:
        sys.exit(f"run_tandora: Tandora failed with exit status {result.returncode}")
    missing = [name for name in tables if not os.path.exists(os.path.join(out, name))]
    if missing and "No SSR" in result.stderr and os.path.exists(os.path.join(out, "seqStat.txt")):
        if not allow_empty:
            sys.exit("run_tandora: Tandora found no SSR in any read")
        print(f"run_tandora: no SSR in any read; {out} holds no stack", file=sys.stderr)
        write_empty_tables(out, [s for s, _ in listed], tables)
    elif missing:
        sys.exit("run_tandora: Tandora wrote no " + ", ".join(os.path.join(out, m) for m in missing))


if __name__ == "__main__":
    main(sys.argv)

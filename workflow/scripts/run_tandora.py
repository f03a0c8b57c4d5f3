#!/usr/bin/env python3
"""Runs Tandora over the demultiplexed reads of every sample and checks that it wrote its tables.

    run_tandora.py [--allow-empty] [--locus LOCUS] TANDORA OUT_DIR THREADS OPTIONS
                   RUN DEMUX_DIR SAMPLE_TABLE PRIMER_TABLE [RUN ...]

Tandora reads each sample's files of the Sortaplex trees directly (see demux_tree.py; with
--locus, only that locus's files), as one sample: OUT_DIR/sample_list.txt has a line
"sample path locus" per file and Tandora runs with --origins, so that its tables are those of a
run over each sample's files joined in that order, and OUT_DIR/origins.tsv gives the reads of
every stack per locus folder, from which the stacks are named. Samples without reads are left
out of the list (Tandora stops on an empty file) and named on standard error. The paths are
relative to the current folder, where Tandora runs, through OUT_DIR/reads/<n>, a link to the nth
DEMUX_DIR: Tandora's sample list is blank-separated and a run's folder may hold a blank. With
--allow-empty, no sample with reads or no SSR in any read gives tables without stacks (header
lines only) instead of a failure: one locus of many may have failed to amplify.
"""
import os
import shlex
import shutil
import subprocess
import sys

import demux_tree
from program_tables import tandora_header

TABLES = ("seqStat.txt", "Depth.txt", "Genotype.txt", "origins.tsv")
MODEL_TABLES = ("Calls.tsv", "Loci.tsv", "Lengths.tsv")  # written with --model only


def write_empty_tables(out, samples, tables):
    """Tandora's tables of a run without stacks: their header lines alone (seqStat.txt is kept
    where Tandora wrote it)."""
    for name in tables:
        if name == "seqStat.txt" and os.path.exists(os.path.join(out, name)):
            continue
        with open(os.path.join(out, name), "w") as f:
            f.write(tandora_header(name, samples))


def write_sample_list(out, runs, locus):
    """OUT_DIR/sample_list.txt; returns the samples listed and those without reads."""
    links = os.path.join(out, "reads")
    shutil.rmtree(links, ignore_errors=True)
    os.makedirs(links)
    link_of = {}
    for number, run in enumerate(runs, 1):
        link_of[run.name] = os.path.relpath(os.path.join(links, str(number)))
        os.symlink(os.path.relpath(run.demux, links), link_of[run.name])
    lines, listed = [], []
    for sample, run, origin, name in demux_tree.sample_files(runs, locus):
        lines.append(f"{sample}\t{os.path.join(link_of[run.name], origin, name)}\t{origin}\n")
        if not listed or listed[-1] != sample:
            listed.append(sample)
    with open(os.path.join(out, "sample_list.txt"), "w") as f:
        f.writelines(lines)
    have = set(listed)
    return listed, [s for s in demux_tree.samples_of(runs)
                    if s not in have and (locus is None or any(locus in r.loci for r in runs if s in r.samples))]


def main(argv):
    args = argv[1:]
    allow_empty = bool(args) and args[0] == "--allow-empty"
    if allow_empty:
        args = args[1:]
    locus = None
    if args[:1] == ["--locus"] and len(args) > 1:
        locus, args = args[1], args[2:]
    runs = demux_tree.read_runs(args[4:]) if len(args) >= 8 else None
    if runs is None:
        sys.exit(__doc__.strip())
    tandora, out, threads, options = args[:4]
    os.makedirs(out, exist_ok=True)
    tables = TABLES + (MODEL_TABLES if "--model" in shlex.split(options) else ())
    for name in tables:
        if os.path.exists(os.path.join(out, name)):
            os.remove(os.path.join(out, name))
    listed, empty = write_sample_list(out, runs, locus)
    if empty:
        print("run_tandora: no reads, left out of the sample list: " + " ".join(empty), file=sys.stderr)
    if not listed:
        if allow_empty:
            print(f"run_tandora: no sample has reads; {out} holds no stack", file=sys.stderr)
            write_empty_tables(out, [], tables)
            return
        sys.exit("run_tandora: no sample has any read")
    command = [tandora, "-f", os.path.join(out, "sample_list.txt"), "-o", out, "-t", threads,
               "--origins", os.path.join(out, "origins.tsv")] + shlex.split(options)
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
        write_empty_tables(out, listed, tables)
    elif missing:
        sys.exit("run_tandora: Tandora wrote no " + ", ".join(os.path.join(out, m) for m in missing))


if __name__ == "__main__":
    main(sys.argv)

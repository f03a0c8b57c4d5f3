#!/usr/bin/env python3
"""A project of several simulated plates through the workflow on a one-node SLURM cluster, in
per-locus mode: wall time, and each step's wall time and peak memory (its benchmark file).

    workflow_cluster_bench.py [--bin BUILD] [--work DIR] [--plates P] [--samples S] [--pairs N]

P plates (default 3) of S samples each (default 333) and 48 loci, N pairs per plate (default
1,730,000: 5,200 pairs a sample, as on a 384-sample plate of 2 M pairs), 2 x 250 bases; each
plate's samples are renamed P<plate>_<sample> so that no sample is on two plates. The cluster
is the tests' (tests/workflow/slurm_cluster.py: slurmctld and slurmd on this machine), the
profile examples/profiles/slurm with the cluster's partition and a status check a second.
Prints one row per step (the jobs of a rule summed, with their largest peak) and the largest
job. WORK (default out/workflow_cluster_bench) is deleted afterwards.
"""
import argparse
import csv
import os
import re
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "workflow"))
import slurm_cluster  # noqa: E402


def simulate(ampsim, folder, plate, samples, pairs):
    sim = os.path.join(folder, f"plate{plate}")
    subprocess.run([ampsim, "-o", sim, "-s", str(plate), "-n", str(pairs), "-l", "48", "-f", "16", "-r", "24",
                    "-S", str(samples), "-L", "250", "-z", "-t", "8", "--no-sample-fastq"], check=True,
                   stdout=subprocess.DEVNULL)
    table = os.path.join(sim, "samples.txt")
    with open(table) as f:
        rows = [line.split() for line in f if line.strip()]
    with open(table, "w") as f:
        f.writelines(f"P{plate}_{name} {forward} {reverse}\n" for name, forward, reverse in rows)
    return sim


def profile(folder):
    with open(os.path.join(ROOT, "examples", "profiles", "slurm", "config.yaml")) as f:
        text = f.read()
    text = re.sub(r"^\s*- slurm_account=.*\n", "", text, flags=re.M)
    text = re.sub(r"slurm_partition=\S+", f"slurm_partition={slurm_cluster.PARTITION}", text)
    text = re.sub(r"latency-wait: \d+", "latency-wait: 5", text) + "max-status-checks-per-second: 1\n"
    os.makedirs(os.path.join(folder, "profile"))
    with open(os.path.join(folder, "profile", "config.yaml"), "w") as f:
        f.write(text)
    return os.path.join(folder, "profile")


def step_rows(benchmarks):
    steps = {}
    largest = (0.0, None)
    for parent, _, names in sorted(os.walk(benchmarks)):
        for name in sorted(names):
            path = os.path.join(parent, name)
            with open(path) as f:
                row = next(csv.DictReader(f, delimiter="\t"))
            rule = os.path.relpath(path, benchmarks).split(os.sep)[0].removesuffix(".tsv")
            peak = float(row["max_rss"] or 0)
            wall, top, count = steps.get(rule, (0.0, 0.0, 0))
            steps[rule] = (wall + float(row["s"]), max(top, peak), count + 1)
            largest = max(largest, (peak, os.path.relpath(path, benchmarks)))
    return steps, largest


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", default=os.path.join(ROOT, "build"))
    parser.add_argument("--work", default=os.path.join(ROOT, "out", "workflow_cluster_bench"))
    parser.add_argument("--plates", type=int, default=3)
    parser.add_argument("--samples", type=int, default=333)
    parser.add_argument("--pairs", type=int, default=1730000)
    args = parser.parse_args()
    build = os.path.abspath(args.bin)
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    try:
        plates = [simulate(os.path.join(build, "simulator", "ampsim"), work, p, args.samples, args.pairs)
                  for p in range(1, args.plates + 1)]
        config = os.path.join(work, "project.yaml")
        with open(config, "w") as f:
            f.write("runs:\n")
            for number, sim in enumerate(plates, 1):
                f.write(f"  plate{number}:\n" + "".join(
                    f"    {key}: {os.path.join(sim, name)}\n" for key, name in (
                        ("r1", "R1.fastq.gz"), ("r2", "R2.fastq.gz"), ("forward_index", "forward_index.txt"),
                        ("reverse_index", "reverse_index.txt"), ("samples", "samples.txt"),
                        ("primers", "primers.txt"))))
            f.write("tandora: {mode: per-locus, threads: 4}\n")
        with slurm_cluster.LocalCluster() as cluster:
            env = dict(os.environ, **cluster.env)
            load = open("/proc/loadavg").read().split()[:3]
            start = time.monotonic()
            result = subprocess.run([os.path.join(ROOT, "scripts", "genotype.sh"), "--config", config, "--cores", "16",
                                     "--bin", build, "--out", os.path.join(work, "out"), "--profile", profile(work)],
                                    env=env, capture_output=True, text=True)
            wall = time.monotonic() - start
            jobs = len(cluster.completed_jobs())
        if result.returncode != 0:
            sys.exit("workflow_cluster_bench: the workflow failed:\n" + result.stdout[-3000:] + result.stderr[-3000:])
        steps, (peak, job) = step_rows(os.path.join(work, "out", "logs", "benchmarks"))
        print(f"{args.plates} plates x {args.samples} samples x 48 loci, {args.plates * args.pairs} pairs, per-locus "
              f"mode, {jobs} SLURM jobs: {wall:.1f} s (load before: {' '.join(load)})")
        print("step\tjobs\twall_s (summed)\tlargest peak MB")
        for rule, (seconds, top, count) in steps.items():
            print(f"{rule}\t{count}\t{seconds:.1f}\t{top:.0f}")
        print(f"largest job: {job}, {peak:.0f} MB")
    except slurm_cluster.ClusterUnavailable as e:
        sys.exit(f"workflow_cluster_bench: no local SLURM cluster: {e}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

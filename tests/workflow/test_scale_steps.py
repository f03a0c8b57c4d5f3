#!/usr/bin/env python3
"""Tests of the steps around the programs: the stacks named from Tandora's origins table, the
programs as inputs of their steps, and genotype.sh's quiet output.

    test_scale_steps.py BUILD_DIR [unittest arguments, e.g. Naming]
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

import test_workflow as tw

STEP = re.compile(r"^genotype: \[(\d+)/(\d+)\] (\S+)(?: (.+))? done in \d+\.\d s$")


def name_stacks(tandora, out, *runs, origins=True):
    subprocess.run([sys.executable, os.path.join(tw.SCRIPTS, "name_stacks.py"), *(["--origins"] if origins else []),
                    "joint", tandora, out, *runs], check=True, stdout=subprocess.DEVNULL)


def steps(stdout):
    return [STEP.match(line) for line in stdout.splitlines() if STEP.match(line)]


class Naming(unittest.TestCase):

    def test_origins_table_gives_the_expected_tables_of_the_fixture(self):
        # The fixture's reads per stack and locus folder: stack 0 has one stray read of L2 (share
        # 18/19), stack 2 is a second stack of L1, stack 3 has no read in any folder (no locus).
        with tempfile.TemporaryDirectory() as work:
            tandora = os.path.join(work, "tandora")
            shutil.copytree(os.path.join(tw.FIXTURE, "tandora"), tandora)
            with open(os.path.join(tandora, "origins.tsv"), "w") as f:
                f.write("stack\torigin\treads\n0\tL1\t18\n0\tL2\t1\n1\tL2\t8\n2\tL1\t2\n")
            name_stacks(tandora, work, "plate1", os.path.join(tw.FIXTURE, "demux"),
                        os.path.join(tw.FIXTURE, "samples.txt"), os.path.join(tw.FIXTURE, "primers.txt"))
            for name in ("genotypes.tsv", "stacks.tsv", "allele_counts.tsv"):
                with self.subTest(table=name):
                    with open(os.path.join(work, name)) as got, open(os.path.join(tw.FIXTURE, "expected", name)) as want:
                        self.assertEqual(got.read(), want.read())

    def test_a_faulty_origins_table_stops_the_naming(self):
        for name, rows, message in (
                ("unknown stack", "9\tL1\t3\n", "stack 9 is not in Depth.txt"),
                ("unknown origin", "0\tL9\t3\n", "origin L9 is not a locus"),
                ("no count", "0\tL1\tmany\n", "not an origins table row")):
            with self.subTest(name), tempfile.TemporaryDirectory() as work:
                tandora = os.path.join(work, "tandora")
                shutil.copytree(os.path.join(tw.FIXTURE, "tandora"), tandora)
                with open(os.path.join(tandora, "origins.tsv"), "w") as f:
                    f.write("stack\torigin\treads\n" + rows)
                result = subprocess.run(
                    [sys.executable, os.path.join(tw.SCRIPTS, "name_stacks.py"), "--origins", "joint", tandora, work,
                     "plate1", os.path.join(tw.FIXTURE, "demux"), os.path.join(tw.FIXTURE, "samples.txt"),
                     os.path.join(tw.FIXTURE, "primers.txt")], capture_output=True, text=True)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(os.path.join(work, "stacks.tsv")))

    def test_origins_table_names_as_the_flanks_on_simulated_plates(self):
        # Sortaplex, then Tandora over each sample's files with --origins, as the workflow runs
        # them; the naming from the table against the plain one that matches every read again.
        tools = os.path.join(tw.BUILD, "demultiplexer", "Sortaplex"), os.path.join(tw.BUILD, "genotyper", "Tandora")
        for seed in (11, 12):
            with self.subTest(seed=seed), tempfile.TemporaryDirectory() as work:
                sim, demux = os.path.join(work, "sim"), os.path.join(work, "demux")
                subprocess.run([os.path.join(tw.BUILD, "simulator", "ampsim"), "-o", sim, "-s", str(seed), "-n",
                                "20000", "-l", "8", "-f", "4", "-r", "6", "-L", "250", "--no-sample-fastq"],
                               check=True, stdout=subprocess.DEVNULL)
                tables = [os.path.join(sim, name) for name in ("samples.txt", "primers.txt")]
                os.mkdir(demux)
                subprocess.run([tools[0], "-f", os.path.join(sim, "forward_index.txt"), "-r",
                                os.path.join(sim, "reverse_index.txt"), "-c", tables[0], "-p", tables[1],
                                "-1", os.path.join(sim, "R1.fastq"), "-2", os.path.join(sim, "R2.fastq"), "-D",
                                "-o", demux, "-t", "2"], check=True, stdout=subprocess.DEVNULL)
                tandora = os.path.join(work, "tandora")
                subprocess.run([sys.executable, os.path.join(tw.SCRIPTS, "run_tandora.py"), tools[1], tandora, "2",
                                "-d 5", "plate", demux, *tables], check=True, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
                outs = {}
                for rule in ("origins", "flanks"):
                    outs[rule] = os.path.join(work, rule)
                    os.mkdir(outs[rule])
                    name_stacks(tandora, outs[rule], "plate", demux, *tables, origins=rule == "origins")
                for name in ("stacks.tsv", "genotypes.tsv", "allele_counts.tsv"):
                    with open(os.path.join(outs["origins"], name)) as got, \
                            open(os.path.join(outs["flanks"], name)) as want:
                        self.assertEqual(got.read(), want.read(), name)


class Steps(tw.SimulatedProject):
    """A copied bin folder: a program rebuilt or replaced reruns its steps and those after them."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.bin = os.path.join(cls.folder, "bin")
        for folder, program in (("demultiplexer", "Sortaplex"), ("genotyper", "Tandora")):
            os.makedirs(os.path.join(cls.bin, folder))
            shutil.copy2(os.path.join(tw.BUILD, folder, program), os.path.join(cls.bin, folder, program))

    def run_steps(self, out, *extra):
        result = tw.run_ok(self, self.config, out, *extra, bin_dir=self.bin)
        return result, {m.group(3) + (" " + m.group(4) if m.group(4) else "") for m in steps(result.stdout)}

    def test_quiet_output_and_reruns_after_a_program_changes(self):
        out = os.path.join(self.folder, "out")
        result, first = self.run_steps(out)
        # One line per step, numbered in order, then the summary; Snakemake's output in the log.
        found = steps(result.stdout)
        self.assertEqual([int(m.group(1)) for m in found], list(range(1, len(found) + 1)))
        self.assertEqual({int(m.group(2)) for m in found}, {len(found)})
        self.assertEqual({"sortaplex lane1", "sortaplex lane 2", "tandora_joint", "name_stacks"} - first, set())
        lines = result.stdout.splitlines()
        self.assertRegex(lines[-3], r"^genotype: 18 cells \(locus and sample\), \d+ called \(\d+\.\d %\); "
                                    r"\d+ warnings? of the programs$")
        self.assertEqual(lines[-2:], [f"genotype: named genotypes in {out}/genotypes.tsv",
                                      f"genotype: report in {out}/report.html"])
        self.assertEqual(len(lines), len(found) + 4, lines)  # the configuration line before the steps
        self.assertEqual(result.stderr, "")
        with open(os.path.join(out, "logs", "workflow.log")) as f:
            self.assertIn("Finished job", f.read())
        self.assertEqual(self.run_steps(out)[1], set())
        # Tandora rebuilt (a newer file): Tandora and what follows run again, Sortaplex does not.
        tandora = os.path.join(self.bin, "genotyper", "Tandora")
        shutil.copy(os.path.join(tw.BUILD, "genotyper", "Tandora"), tandora + ".new")
        os.replace(tandora + ".new", tandora)
        again = self.run_steps(out)[1]
        self.assertIn("tandora_joint", again)
        self.assertIn("name_stacks", again)
        self.assertFalse(any(step.startswith("sortaplex") for step in again), again)
        # Sortaplex replaced by a file of an older time (cp -p): its fingerprint changed all the same.
        sortaplex = os.path.join(self.bin, "demultiplexer", "Sortaplex")
        os.rename(sortaplex, sortaplex + ".old")
        shutil.copy2(sortaplex + ".old", sortaplex)
        os.utime(sortaplex, (1e9, 1e9))
        again = self.run_steps(out)[1]
        self.assertTrue({"sortaplex lane1", "sortaplex lane 2", "tandora_joint"} <= again, again)
        for name in tw.RESULTS:
            with self.subTest(table=name):
                self.assertTrue(os.path.getsize(os.path.join(out, name)) > 0)

    def test_tandora_over_the_files_equals_tandora_over_the_pooled_samples(self):
        # Each sample's files joined run by run and locus by locus in primer-table order, as the
        # workflow pooled them before: Tandora over these pooled files gives the tables the
        # workflow's Tandora gave over the files themselves.
        out = os.path.join(self.folder, "pooled")
        tw.run_ok(self, self.config, out, bin_dir=self.bin)
        with open(os.path.join(out, "logs", "tandora.log")) as f:
            command = shlex.split(next(line for line in f if line.startswith("run_tandora: "))[len("run_tandora: "):])
        options = [a for i, a in enumerate(command[1:], 1)
                   if a not in ("-f", "-o", "--origins") and command[i - 1] not in ("-f", "-o", "--origins")]
        alone = os.path.join(out, "alone")
        os.mkdir(alone)
        with open(os.path.join(out, "tandora", "sample_list.txt")) as f:
            samples = list(dict.fromkeys(line.split("\t")[0] for line in f))
        with open(os.path.join(self.folder, "sim", "primers.txt")) as f:
            loci = [line.split()[0] for line in f if line.strip()]
        with open(os.path.join(alone, "list.txt"), "w") as listed:
            for sample in samples:
                with open(os.path.join(alone, sample + ".fastq.gz"), "wb") as pooled:
                    for run in ("lane1", "lane 2"):
                        for locus in loci:
                            path = os.path.join(out, "runs", run, "demux", locus, sample + ".R1.fastq.gz")
                            if os.path.exists(path):
                                with open(path, "rb") as f:
                                    pooled.write(f.read())
                listed.write(f"{sample}\talone/{sample}.fastq.gz\n")
        subprocess.run([command[0], "-f", "alone/list.txt", "-o", "alone", *options], check=True, cwd=out,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for name in ("seqStat.txt", "Depth.txt", "Genotype.txt", "Calls.tsv", "Loci.tsv"):
            with self.subTest(table=name):
                with open(os.path.join(alone, name)) as got, open(os.path.join(out, "tandora", name)) as want:
                    self.assertEqual(got.read(), want.read())

    def test_verbose_gives_snakemakes_own_output(self):
        result = tw.run_ok(self, self.config, os.path.join(self.folder, "verbose"), "--verbose", bin_dir=self.bin)
        self.assertEqual(steps(result.stdout), [])
        self.assertIn("Finished job", result.stderr)
        self.assertNotIn("localrules", result.stdout + result.stderr)

    def test_a_failed_step_shows_its_log(self):
        broken = os.path.join(self.folder, "broken")
        shutil.copytree(self.bin, broken)
        with open(os.path.join(broken, "genotyper", "Tandora"), "w") as f:
            f.write("#!/bin/sh\necho 'Tandora cannot go on' >&2\nexit 3\n")
        result = tw.genotype(self.config, os.path.join(self.folder, "failed"), bin_dir=broken)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("genotype: step tandora_joint failed; the end of its log:", result.stdout)
        self.assertIn("Tandora cannot go on", result.stdout)
        self.assertIn("logs/workflow.log", result.stderr)


if __name__ == "__main__":
    tw.BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main()

#!/usr/bin/env python3
"""Tests of the genotyping workflow (scripts/genotype.sh and workflow/).

    test_workflow.py BUILD_DIR [unittest arguments, e.g. Naming]

BUILD_DIR holds the built programs (demultiplexer/Sortaplex, genotyper/Tandora,
simulator/ampsim). The project is a small simulated run split into two runs (two lanes of one
plate) that share all samples but one; the second run's reads are gzip-compressed. Its folder
and the second run's name hold a space, which every step's command must survive.
"""
import filecmp
import glob
import gzip
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPTS = os.path.join(ROOT, "workflow", "scripts")
FIXTURE = os.path.join(ROOT, "tests", "data", "workflow", "naming")
GENOTYPE = os.path.join(ROOT, "scripts", "genotype.sh")
BUILD = None
RESULTS = ("genotypes.tsv", "stacks.tsv", "allele_counts.tsv", "demux_summary.tsv")


def read_tsv(path):
    with open(path) as f:
        header = f.readline().rstrip("\n").split("\t")
        return [dict(zip(header, line.rstrip("\n").split("\t"))) for line in f]


def fastq_records(path):
    with (gzip.open(path, "rt") if path.endswith(".gz") else open(path)) as f:
        lines = f.readlines()
    return [lines[i:i + 4] for i in range(0, len(lines), 4)]


def session_processes(session):
    """The processes of a session (the workflow's, started in a session of its own)."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if int(fields[3]) == session and fields[0] != "Z":
            found.append(int(entry))
    return found


def make_project(folder, mode="joint"):
    """Simulates a run, splits its pairs over two runs and writes the project configuration."""
    sim = os.path.join(folder, "sim")
    subprocess.run([os.path.join(BUILD, "simulator", "ampsim"), "-o", sim, "-s", "5", "-n", "3000", "-l", "3",
                    "-f", "2", "-r", "3", "-L", "200"], check=True, stdout=subprocess.DEVNULL)
    for mate in ("R1", "R2"):
        records = fastq_records(os.path.join(sim, mate + ".fastq"))
        with open(os.path.join(folder, f"a_{mate}.fastq"), "w") as f:
            f.writelines(line for record in records[0::2] for line in record)
        with gzip.open(os.path.join(folder, f"b_{mate}.fastq.gz"), "wt") as f:
            f.writelines(line for record in records[1::2] for line in record)
    with open(os.path.join(sim, "samples.txt")) as f:
        samples = f.read().splitlines()
    with open(os.path.join(folder, "samples_b.txt"), "w") as f:
        f.write("\n".join(samples[:-1]) + "\n")
    write_config(os.path.join(folder, "project.yaml"), mode=mode)
    return os.path.join(folder, "project.yaml")


def write_config(path, mode="joint", depth=10, run_a_extra="", samples_b="samples_b.txt", tandora_extra=""):
    # run_a_extra's options replace those of the same name: a key given twice is refused.
    options = {"similarity": "0.85", "gap": "1", "threads": "2"}
    options |= dict(item.split(": ") for item in run_a_extra.split(", ") if item)
    run_a_options = ", ".join(f"{key}: {value}" for key, value in options.items())
    with open(path, "w") as f:
        f.write(f"""runs:
  lane1:
    r1: a_R1.fastq
    r2: a_R2.fastq
    forward_index: sim/forward_index.txt
    reverse_index: sim/reverse_index.txt
    samples: sim/samples.txt
    primers: sim/primers.txt
    sortaplex: {{{run_a_options}}}
  lane 2:
    r1: b_R1.fastq.gz
    r2: b_R2.fastq.gz
    forward_index: sim/forward_index.txt
    reverse_index: sim/reverse_index.txt
    samples: {samples_b}
    primers: sim/primers.txt
tandora: {{mode: {mode}, depth: {depth}, threads: 2{tandora_extra}}}
truth: sim
pooled_samples: true
""")


def genotype(config, out, *extra, bin_dir=None):
    return subprocess.run([GENOTYPE, "--config", config, "--cores", "2", "--bin", bin_dir or BUILD, "--out", out,
                           *extra], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def run_ok(test, config, out, *extra, bin_dir=None):
    result = genotype(config, out, *extra, bin_dir=bin_dir)
    test.assertEqual(result.returncode, 0, result.stdout[-3000:] + result.stderr[-3000:])
    return result


class SimulatedProject(unittest.TestCase):
    """A fresh simulated two-run project per test class, in a folder of its own."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix=f"workflow {cls.__name__.lower()}_")
        cls.config = make_project(cls.folder)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)


class Naming(unittest.TestCase):
    """Naming and the demultiplexing summary on a hand-made Tandora and Sortaplex output: a stack
    with a stray read of another locus, a second stack of a locus, a stack of no locus, a locus
    without a stack, reads on the other strand, and every genotype status."""

    def test_tables_equal_the_expected_ones(self):
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([sys.executable, os.path.join(SCRIPTS, "name_stacks.py"), "joint",
                            os.path.join(FIXTURE, "tandora"), out, "plate1", os.path.join(FIXTURE, "demux"),
                            os.path.join(FIXTURE, "samples.txt"), os.path.join(FIXTURE, "primers.txt")],
                           check=True, stdout=subprocess.DEVNULL)
            subprocess.run([sys.executable, os.path.join(SCRIPTS, "demux_summary.py"),
                            os.path.join(out, "demux_summary.tsv"), "plate1", os.path.join(FIXTURE, "demux"),
                            os.path.join(FIXTURE, "samples.txt"), os.path.join(FIXTURE, "primers.txt")], check=True)
            for name in RESULTS:
                with self.subTest(table=name):
                    with open(os.path.join(out, name)) as got, \
                            open(os.path.join(FIXTURE, "expected", name)) as expected:
                        self.assertEqual(got.read(), expected.read())


class Modes(SimulatedProject):
    """The whole workflow in both Tandora modes: named genotypes agree with the truth."""

    def check_against_truth(self, out):
        # The workflow's copy of the truth, in the calls' length (the amplicon's with the model).
        truth = {(t["locus"], t["sample"]): (t["allele1"], t["allele2"])
                 for t in read_tsv(os.path.join(out, "truth", "genotypes.tsv"))
                 if int(t["pairs"]) > 0}
        rows = read_tsv(os.path.join(out, "genotypes.tsv"))
        self.assertEqual(sorted((r["locus"], r["sample"]) for r in rows),
                         sorted((t["locus"], t["sample"])
                                for t in read_tsv(os.path.join(self.folder, "sim", "truth", "genotypes.tsv"))))
        called = [r for r in rows if r["status"] == "called"]
        right = sum(truth.get((r["locus"], r["sample"])) == (r["allele1"], r["allele2"]) for r in called)
        self.assertGreaterEqual(len(called), 0.8 * len(truth))
        self.assertGreaterEqual(right, 0.85 * len(called))
        stacks = read_tsv(os.path.join(out, "stacks.tsv"))
        main = {s["locus"]: s for s in stacks if s["note"] == "" and s["locus"] != "NA"}
        self.assertEqual(sorted(main), ["SSR01", "SSR02", "SSR03"])
        self.assertTrue(all(float(s["share"]) >= 0.95 for s in main.values()), main)
        for name in ("allele_counts.tsv", "demux_summary.tsv", "truth/genotypes.tsv", "truth/pairs.tsv"):
            self.assertTrue(os.path.getsize(os.path.join(out, name)) > 0, name)
        # A sample's pooled reads are those of all its loci in both runs; S06 is in the first run only.
        for sample, runs in (("S01", ("lane1", "lane 2")), ("S06", ("lane1",))):
            with self.subTest(sample=sample):
                demultiplexed = {run: sum(len(fastq_records(path)) for path in glob.glob(
                    os.path.join(glob.escape(os.path.join(out, "runs", run, "demux")), "*", sample + ".R1.fastq.gz")))
                    for run in ("lane1", "lane 2")}
                self.assertEqual([run for run, reads in demultiplexed.items() if reads], list(runs))
                pooled = fastq_records(os.path.join(out, "samples", sample + ".fastq.gz"))
                self.assertEqual(len(pooled), sum(demultiplexed.values()))

    def test_joint(self):
        out = os.path.join(self.folder, "joint")
        run_ok(self, self.config, out)
        self.check_against_truth(out)
        self.assertFalse(os.path.exists(os.path.join(out, "report.txt")))  # two runs: no single-run text report

    def test_per_locus(self):
        config = os.path.join(self.folder, "per_locus.yaml")
        write_config(config, mode="per-locus")
        out = os.path.join(self.folder, "per_locus")
        run_ok(self, config, out)
        self.check_against_truth(out)
        self.assertEqual(sorted(os.listdir(os.path.join(out, "tandora"))), ["SSR01", "SSR02", "SSR03"])


class Resume(SimulatedProject):
    """An interrupted workflow resumed gives the results of an uninterrupted one; a changed option
    reruns what depends on it and nothing else."""

    def test_interrupted_after_first_sortaplex_then_resumed(self):
        reference = os.path.join(self.folder, "reference")
        run_ok(self, self.config, reference)
        # Stops asked for (Ctrl-C, kill), a hard kill of every process (the lock stays behind), and a
        # kill that the running step ignores (it is killed once the grace period is over).
        for stop, step_ignores_it in ((signal.SIGINT, False), (signal.SIGTERM, False), (signal.SIGKILL, False),
                                      (signal.SIGTERM, True)):
            with self.subTest(signal=stop.name, step_ignores_it=step_ignores_it):
                out = os.path.join(self.folder, f"interrupted_{stop.name}{'_ignored' * step_ignores_it}")
                bin_dir = self.holding_bin(out, step_ignores_it)
                finished = self.interrupt_after_first_sortaplex(out, bin_dir, stop, grace=1 if step_ignores_it else 30)
                # Snakemake releases its lock itself unless it or its step had to be killed.
                locks = os.path.join(out, ".snakemake", "locks")
                self.assertEqual(os.path.isdir(locks) and os.listdir(locks) != [],
                                 stop == signal.SIGKILL or step_ignores_it)
                finished_at = os.stat(finished).st_mtime_ns
                os.remove(os.path.join(bin_dir, "hold"))
                run_ok(self, self.config, out, bin_dir=bin_dir)
                self.assertEqual(os.stat(finished).st_mtime_ns, finished_at, "the finished Sortaplex step was redone")
                for name in RESULTS:
                    self.assertTrue(filecmp.cmp(os.path.join(reference, name), os.path.join(out, name),
                                                shallow=False), name)
                samples = sorted(os.listdir(os.path.join(reference, "samples")))
                self.assertEqual(samples, sorted(os.listdir(os.path.join(out, "samples"))))
                for sample in samples:
                    self.assertTrue(filecmp.cmp(os.path.join(reference, "samples", sample),
                                                os.path.join(out, "samples", sample), shallow=False), sample)

    def holding_bin(self, out, ignore_stop):
        """A program folder whose Sortaplex, while the file "hold" is there, lets one run finish and
        then holds the next one after it has written its output, until it is stopped (or killed,
        with ignore_stop)."""
        bin_dir = out + "_bin"
        os.makedirs(os.path.join(bin_dir, "demultiplexer"))
        os.makedirs(os.path.join(bin_dir, "genotyper"))
        os.symlink(os.path.join(BUILD, "genotyper", "Tandora"), os.path.join(bin_dir, "genotyper", "Tandora"))
        hold = os.path.join(bin_dir, "hold")
        sortaplex, held, first, holding = (shlex.quote(p) for p in (
            os.path.join(BUILD, "demultiplexer", "Sortaplex"), hold, hold + ".first", hold + ".holding"))
        wrapper = os.path.join(bin_dir, "demultiplexer", "Sortaplex")
        with open(wrapper, "w") as f:
            f.write(f"""#!/bin/sh
{sortaplex} "$@" || exit
[ -e {held} ] || exit 0
if [ -e {first} ]; then {"trap '' INT TERM HUP; " * ignore_stop}touch {holding}; exec sleep 600; fi
touch {first}
""")
        os.chmod(wrapper, 0o755)
        open(hold, "w").close()
        return bin_dir

    def interrupt_after_first_sortaplex(self, out, bin_dir, stop, grace):
        """Stops the workflow while its second Sortaplex step runs; returns the first one's summary."""
        # Ctrl-C is ignored in commands started in the background; a user's shell does not ignore it.
        process = subprocess.Popen(["env", "--default-signal=INT", GENOTYPE, "--config", self.config, "--cores", "1",
                                    "--bin", bin_dir, "--out", out, "--stop-grace", str(grace)],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        holding = os.path.join(bin_dir, "hold.holding")
        deadline = time.monotonic() + 120
        while not os.path.exists(holding) and process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertTrue(os.path.exists(holding), "the second Sortaplex step did not start")
        finished = [d for d in (os.path.join(out, "runs", run, "demux") for run in ("lane1", "lane 2"))
                    if os.path.isdir(d)]
        self.assertEqual(len(finished), 1, finished)
        if stop == signal.SIGKILL:
            for pid in session_processes(process.pid):
                try:
                    os.kill(pid, stop)
                except ProcessLookupError:
                    pass  # ended since it was listed
        else:
            os.killpg(process.pid, stop)
        self.assertNotEqual(process.wait(timeout=60), 0)
        deadline = time.monotonic() + 60
        while session_processes(process.pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(session_processes(process.pid), [], "processes left running after the stop")
        self.assertFalse(os.path.exists(os.path.join(out, "genotypes.tsv")))
        return os.path.join(finished[0], "Assigned_Summary.txt")

    def test_changed_option_reruns_what_depends_on_it(self):
        out = os.path.join(self.folder, "changed")
        run_ok(self, self.config, out)
        summary = os.path.join(out, "runs", "lane1", "demux", "Assigned_Summary.txt")
        demultiplexed = os.stat(summary).st_mtime_ns
        calls = os.stat(os.path.join(out, "tandora", "Genotype.txt")).st_mtime_ns
        write_config(self.config, depth=30)
        try:
            run_ok(self, self.config, out)
        finally:
            write_config(self.config)
        self.assertEqual(os.stat(summary).st_mtime_ns, demultiplexed)
        self.assertNotEqual(os.stat(os.path.join(out, "tandora", "Genotype.txt")).st_mtime_ns, calls)
        write_config(self.config, depth=30, run_a_extra=", gap: 0")
        try:
            run_ok(self, self.config, out)
        finally:
            write_config(self.config)
        self.assertNotEqual(os.stat(summary).st_mtime_ns, demultiplexed)


class Configuration(SimulatedProject):
    """Bad configurations end before any step runs, with a message naming the run and the file;
    the cluster profile gives a complete dry run."""

    def test_bad_configurations(self):
        with open(os.path.join(self.folder, "samples_bad.txt"), "w") as f:
            f.write("S01 F01 R01\nS02 F09 R02\n")
        config = os.path.join(self.folder, "bad.yaml")
        cases = [
            # (what is wrong, configuration, words the message must hold)
            ("missing reads", dict(run_a_extra="") | {"r1": "missing_R1.fastq"},
             ["run lane1", "missing_R1.fastq", "does not exist"]),
            ("unknown Sortaplex option", dict(run_a_extra=", similarty: 0.9"),
             ["run lane1", "similarty", config]),
            ("sample naming an unknown index", dict(samples_b="samples_bad.txt"),
             ["run lane 2", "samples_bad.txt", "F09", "forward_index.txt"]),
            ("unknown Tandora option", dict(tandora_extra=", deph: 5"), ["tandora", "deph", config]),
            ("unknown mode", dict(tandora_extra="") | {"mode": "per-sample"}, ["tandora", "per-sample", config]),
            ("similarity out of range", dict(run_a_extra=", similarity: 1.5"), ["run lane1", "similarity", "0 to 1"]),
            ("negative depth", dict(depth=-1), ["tandora", "depth", "at least 0", config]),
            ("a match score every read reaches", dict(tandora_extra=", match: 2, mismatch: -3"),
             ["tandora", "mismatch -3", "match 2", config]),
        ]
        for name, settings, words in cases:
            with self.subTest(name):
                r1 = settings.pop("r1", None)
                write_config(config, **settings)
                if r1:
                    with open(config) as f:
                        text = f.read().replace("r1: a_R1.fastq", f"r1: {r1}", 1)
                    with open(config, "w") as f:
                        f.write(text)
                out = os.path.join(self.folder, "bad_out")
                result = genotype(config, out)
                self.assertNotEqual(result.returncode, 0)
                for word in words:
                    self.assertIn(word, result.stderr)
                self.assertFalse(os.path.exists(os.path.join(out, "runs")))

    def test_bad_command_lines(self):
        for arguments, message in (
                ([], "genotype.sh: give the project configuration with --config FILE"),
                (["--config"], "genotype.sh: --config needs a value"),
                (["--config", self.config, "--cores", "0"], "genotype.sh: --cores must be a positive number, not '0'"),
                (["--config", os.path.join(self.folder, "none.yaml")], "genotype.sh: cannot read the configuration")):
            with self.subTest(arguments=arguments):
                result = subprocess.run([GENOTYPE, "--bin", BUILD, *arguments], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)

    def test_options_reach_the_programs(self):
        config = os.path.join(self.folder, "options.yaml")
        write_config(config, depth=7, run_a_extra=", gap: 0",
                     tandora_extra=", similarity: 0.8, gap: 3, match: 2, mismatch: -4")
        result = run_ok(self, config, os.path.join(self.folder, "options"), "--accurate", "--dry-run",
                        "--printshellcmds")
        commands = [line for line in result.stdout.splitlines() if "demultiplex.sh" in line or "run_tandora" in line]
        sortaplex = [c for c in commands if "demultiplex.sh" in c and "a_R1.fastq" in c]
        tandora = [c for c in commands if "run_tandora" in c]
        self.assertEqual((len(sortaplex), len(tandora)), (1, 1), commands)
        for program, command, arguments in (
                ("Sortaplex", sortaplex[0], ["-D", "-t 2", "-s 0.85", "-g 0", "--index-errors 1"]),
                ("Tandora", tandora[0], ["-d 7", "-s 0.8", "-g 3", "-m 2", "-n -4", "--model"])):
            for argument in arguments:
                with self.subTest(program=program, argument=argument):
                    self.assertIn(f" {argument} ", command.replace("'", " ") + " ")

    def test_slurm_profile_dry_run(self):
        out = os.path.join(self.folder, "dry")
        result = run_ok(self, self.config, out, "--profile",
                        os.path.join(ROOT, "examples", "profiles", "slurm"), "--dry-run")
        jobs = {}
        lines = result.stdout.splitlines()
        start = next(i for i, line in enumerate(lines) if line.startswith("job ") and "count" in line)
        for line in lines[start + 2:]:
            fields = line.split()
            if len(fields) < 2 or fields[0] == "total":
                break
            jobs[fields[0]] = int(fields[1])
        expected = {"all": 1, "sortaplex": 2, "pool_samples": 1, "tandora_joint": 1, "name_stacks": 1, "demux_summary": 1,
                    "truth": 1}
        if os.path.exists(os.path.join(ROOT, "report", "build_report.py")):
            expected["html_report"] = 1
        self.assertEqual(jobs, expected)
        self.assertFalse(os.path.exists(os.path.join(out, "runs")))


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main()

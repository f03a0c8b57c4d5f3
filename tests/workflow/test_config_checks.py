#!/usr/bin/env python3
"""The configuration check: each mistake of a project or its tables, in the smallest project that
shows it, is refused with a message naming the run, the file and the line; what it must accept
(names as written, the kinds of runs) is accepted. Also the workflow's reading of the tables equals
Sortaplex's (ASCII blanks only), and the input fingerprints change with the content.

    test_config_checks.py [unittest arguments]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPTS = os.path.join(ROOT, "workflow", "scripts")
sys.path.insert(0, SCRIPTS)
import project  # noqa: E402
import tables  # noqa: E402

FORWARD = "F01 AACCGGTT\nF02 TTGGCCAA\n"
REVERSE = "R01 ACGTACGT\nR02 TGCATGCA\n"
SAMPLES = "S01 F01 R01\nS02 F02 R02\n"
PRIMERS = "L1 ACGTTGCAACGT TTGCAACGTTGC\nL2 GGATCCAAGGTT CCTTGGATCCAA\n"
RAW_RUN = """  {name}:
    r1: r1.fastq
    r2: r2.fastq
    forward_index: forward.txt
    reverse_index: reverse.txt
    samples: {samples}
    primers: {primers}
"""


class Checks(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="config_checks_")
        self.write("forward.txt", FORWARD)
        self.write("reverse.txt", REVERSE)
        self.write("samples.txt", SAMPLES)
        self.write("primers.txt", PRIMERS)
        self.write("r1.fastq", "@a\nACGT\n+\nIIII\n")
        self.write("r2.fastq", "@a\nACGT\n+\nIIII\n")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def write(self, name, text):
        path = os.path.join(self.folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def config(self, runs=None, tail=""):
        if runs is None:
            runs = RAW_RUN.format(name="plate1", samples="samples.txt", primers="primers.txt")
        return self.write("project.yaml", "runs:\n" + runs + tail)

    def refused(self, config, words):
        with self.assertRaises(project.ProjectError) as caught:
            project.load(config)
        for word in words:
            self.assertIn(word, str(caught.exception))
        return str(caught.exception)

    def test_table_mistakes(self):
        raw = RAW_RUN.format(name="plate1", samples="samples.txt", primers="primers.txt")
        cases = [
            # (what is wrong, file and its text, words the message must hold)
            ("a non-breaking space in a locus name", ("primers.txt", "L\u00a01 ACGTTGCAACGT TTGCAACGTTGC\n"),
             ["run plate1", "primers.txt, line 1", "U+00A0"]),
            ("a control character in a sample name", ("samples.txt", SAMPLES + "S\x0703 F01 R02\n"),
             ["samples.txt, line 3", "control character"]),
            ("a byte-order mark", ("samples.txt", "\ufeff" + SAMPLES), ["samples.txt, line 1", "invisible", "U+FEFF"]),
            ("bytes that are not UTF-8", ("samples.txt", "S01 F01 R01\nS\udcff2 F02 R02\n"),
             ["samples.txt, line 2", "not UTF-8"]),
            ("braces in a locus name", ("primers.txt", "L{1} ACGTTGCAACGT TTGCAACGTTGC\n"), ["braces", "line 1"]),
            ("a locus named unassigned", ("primers.txt", PRIMERS + "Unassigned ACGTAAAA CCCCGGGG\n"),
             ["line 3", "Unassigned"]),
            ("a sample beginning with #", ("samples.txt", "#S01 F01 R01\n"), ["'#S01'", "MultiQC"]),
            ("a repeated index pair", ("samples.txt", SAMPLES + "S03 F01 R01\n"),
             ["run plate1", "samples.txt, line 3", "index pair of line 1"]),
            ("a repeated sample name", ("samples.txt", SAMPLES + "S01 F01 R02\n"), ["line 3", "of line 1"]),
            ("an incomplete last entry", ("samples.txt", SAMPLES + "S03 F01\n"), ["line 3", "incomplete"]),
            ("a repeated index name", ("forward.txt", FORWARD + "F01 GGGGAAAA\n"), ["forward.txt, line 3"]),
            ("a repeated index sequence", ("reverse.txt", REVERSE + "R03 ACGTACGT\n"),
             ["reverse.txt, line 3", "cannot be told apart"]),
            ("a repeated locus name", ("primers.txt", PRIMERS + "l1 AAAACCCC GGGGTTTT\n"),
             ["primers.txt, line 3", "locus name of line 1"]),
            ("repeated primers", ("primers.txt", PRIMERS + "L3 acgttgcaacgt TTGCAACGTTGC\n"),
             ["primers.txt, line 3", "primers of line 1"]),
            ("a primer that is no sequence", ("primers.txt", "L1 ACGT-TT TTGCAA\n"), ["line 1", "ACGT-TT"]),
            ("a sample naming an index its table lacks", ("samples.txt", "S01 F09 R01\n"),
             ["line 1", "F09", "forward.txt"]),
        ]
        originals = {"forward.txt": FORWARD, "reverse.txt": REVERSE, "samples.txt": SAMPLES, "primers.txt": PRIMERS}
        for name, (file, text), words in cases:
            with self.subTest(name):
                with open(os.path.join(self.folder, file), "w", encoding="utf-8", errors="surrogateescape") as f:
                    f.write(text)
                self.refused(self.config(raw), words)
                self.write(file, originals[file])
        project.load(self.config(raw))

    def test_configuration_mistakes(self):
        plate = RAW_RUN.format(name="plate1", samples="samples.txt", primers="primers.txt")
        cases = [
            ("the same run twice", plate + plate, "", ["line 9", "'plate1'", "line 2"]),
            ("two runs differing in case", plate + RAW_RUN.format(name="Plate1", samples="s.txt", primers="p.txt"),
             "", ["'Plate1'", "ignoring case"]),
            ("a repeated option key", plate + "    sortaplex: {threads: 2, threads: 4}\n", "", ["'threads'"]),
            ("a repeated top key", plate, "tandora: {depth: 5}\ntandora: {depth: 6}\n", ["'tandora'", "line"]),
            ("braces in a run name", RAW_RUN.format(name="plate{1}", samples="samples.txt", primers="primers.txt"),
             "", ["braces"]),
            ("a tab in a run name", RAW_RUN.format(name='"plate\\t1"', samples="samples.txt", primers="primers.txt"),
             "", ["blank", "U+0009"]),
            ("an empty run name", RAW_RUN.format(name='""', samples="samples.txt", primers="primers.txt"), "",
             ["is empty"]),
            ("max_damaged out of range", plate, "max_damaged: 2\n", ["max_damaged", "0 to 1"]),
            ("an index option on a run without indexes",
             "  p:\n    fastq_folder: reads\n    primers: primers.txt\n    sortaplex: {similarity: 0.9}\n", "",
             ["run p", "similarity", "without indexes"]),
            ("both kinds of reads in one run", plate + "    fastq_folder: reads\n", "", ["run plate1", "r1"]),
        ]
        os.makedirs(os.path.join(self.folder, "reads"))
        self.write("reads/A_S1_L001_R1_001.fastq", "")
        for name, runs, tail, words in cases:
            with self.subTest(name):
                self.refused(self.config(runs, tail), words)

    def test_names_are_taken_as_written(self):
        runs = "".join(RAW_RUN.format(name=name, samples="samples.txt", primers="primers.txt").replace(
            "r1.fastq", f"r1_{i}.fastq").replace("r2.fastq", f"r2_{i}.fastq")
            for i, name in enumerate(("01", '"1"', "yes", '"True"', "lane 2")))
        for i in range(5):
            for mate in ("r1", "r2"):
                self.write(f"{mate}_{i}.fastq", "")
        runs = runs.replace("    primers: primers.txt\n",
                            "    primers: primers.txt\n    sortaplex: &options {threads: 2, gap: 0}\n", 1)
        runs += "    sortaplex: {<<: *options, threads: 4}\n"
        loaded = project.load(self.config(runs))
        self.assertEqual(list(loaded.runs), ["01", "1", "yes", "True", "lane 2"])
        # Options merged from an alias may be given again; the run's own win.
        self.assertEqual({k: loaded.runs["lane 2"].sortaplex[k] for k in ("threads", "gap")}, {"threads": 4, "gap": 0})

    def test_per_sample_folder_and_sheet(self):
        for name in ("A_S1_L001_R1_001.fastq.gz", "A_S1_L001_R2_001.fastq.gz", "A_S1_L002_R1_001.fastq.gz",
                     "A_S1_L002_R2_001.fastq.gz", "B_S2_L001_R1_001.fastq.gz",
                     "Undetermined_S0_L001_R1_001.fastq.gz"):
            self.write(os.path.join("reads", name), "")
        self.write("sheet/samples.tsv", "sample\tr1\tr2\nA\ta1.fq\ta2.fq\nC\tc1.fq\t\nC\tc3.fq\n")
        for name in ("a1.fq", "a2.fq", "c1.fq", "c3.fq"):
            self.write(os.path.join("sheet", name), "")
        runs = ("  lanes:\n    fastq_folder: reads\n    primers: primers.txt\n"
                "  sheet:\n    sample_sheet: sheet/samples.tsv\n    primers: primers.txt\n"
                + RAW_RUN.format(name="raw", samples="samples.txt", primers="primers.txt"))
        loaded = project.load(self.config(runs))
        reads = os.path.join(self.folder, "reads")
        sheet = os.path.join(self.folder, "sheet")
        self.assertEqual(loaded.runs["lanes"].parts, [
            ("A", f"{reads}/A_S1_L001_R1_001.fastq.gz", f"{reads}/A_S1_L001_R2_001.fastq.gz"),
            ("A", f"{reads}/A_S1_L002_R1_001.fastq.gz", f"{reads}/A_S1_L002_R2_001.fastq.gz"),
            ("B", f"{reads}/B_S2_L001_R1_001.fastq.gz", None)])
        self.assertEqual(loaded.runs["lanes"].placed_aside, [f"{reads}/Undetermined_S0_L001_R1_001.fastq.gz"])
        self.assertEqual(loaded.runs["sheet"].parts, [("A", f"{sheet}/a1.fq", f"{sheet}/a2.fq"),
                                                      ("C", f"{sheet}/c1.fq", None), ("C", f"{sheet}/c3.fq", None)])
        self.assertEqual(loaded.samples, ["A", "B", "C", "S01", "S02"])
        self.assertEqual([r.name for r in loaded.runs_of_sample("A")], ["lanes", "sheet"])
        arguments = loaded.sortaplex_arguments("sheet")
        self.assertIn("--primer-errors 2", " ".join(arguments))
        self.assertNotIn("-c", arguments)

        folder_cases = [
            ("a file it cannot place", "reads/notes.txt", ["run lanes", "cannot place", "'notes.txt'"]),
            ("an R2 without its R1", "reads/D_S4_L001_R2_001.fastq.gz", ["run lanes", "D_S4_L001_R2_001", "R1"]),
        ]
        for name, extra, words in folder_cases:
            with self.subTest(name):
                path = self.write(extra, "")
                self.refused(self.config(runs), words)
                os.remove(path)
        sheet_cases = [
            ("a row whose file is missing", "sample\tr1\tr2\nA\ta1.fq\tmissing.fq\n",
             ["run sheet", "samples.tsv, line 2", "missing.fq", "does not exist"]),
            ("a header other than sample r1 r2", "name\tr1\tr2\nA\ta1.fq\ta2.fq\n", ["line 1", "header"]),
            ("a sample name with a space", "sample\tr1\tr2\nA B\ta1.fq\t\n", ["samples.tsv, line 2", "'A B'"]),
            ("one file in two rows", "sample\tr1\tr2\nA\ta1.fq\t\nE\ta1.fq\t\n", ["a1.fq", "count twice"]),
        ]
        for name, text, words in sheet_cases:
            with self.subTest(name):
                self.write("sheet/samples.tsv", text)
                self.refused(self.config(runs), words)

    def test_the_example_configurations_load(self):
        for name, runs in (("project.yaml", 1), ("per_sample.yaml", 1)):
            with self.subTest(name):
                self.assertEqual(len(project.load(os.path.join(ROOT, "examples", name)).runs), runs)

    def test_the_check_names_the_fault_through_genotype_sh(self):
        self.write("primers.txt", "L\u00a01 ACGTTGCAACGT TTGCAACGTTGC\n")
        result = subprocess.run([sys.executable, os.path.join(SCRIPTS, "project.py"), self.config()],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertEqual(result.returncode, 1)
        self.assertIn("primers.txt, line 1", result.stderr)


class TableReading(unittest.TestCase):
    """The workflow splits tables where Sortaplex does: at ASCII blanks and nowhere else."""

    def test_tokens_and_lines(self):
        with tempfile.NamedTemporaryFile("wb", suffix=".txt", delete=False) as f:
            f.write("a\tb \r\n\v\fc\u00a0d\u2003e\n\nf\x85g\n".encode())
        try:
            self.assertEqual(tables.located_tokens(f.name),
                             [("a", 1), ("b", 1), ("c\u00a0d\u2003e", 2), ("f\x85g", 4)])
        finally:
            os.remove(f.name)


class Fingerprints(unittest.TestCase):
    """A fingerprint changes with the content, whatever the modification time, and with a symbolic
    link to another file; it is rewritten only when it changes."""

    def test_fingerprint_follows_the_content(self):
        with tempfile.TemporaryDirectory() as folder:
            path, other = os.path.join(folder, "r1.fastq"), os.path.join(folder, "old.fastq")
            with open(path, "w") as f:
                f.write("@a\nACGT\n+\nIIII\n")
            with open(other, "w") as f:
                f.write("@a\nTTTT\n+\nIIII\n")
            os.utime(other, ns=(10**18, 10**18))
            first = project.fingerprint(path)
            os.utime(path, ns=(10**18, 10**18))
            self.assertNotEqual(project.fingerprint(path), first)
            stamped = project.fingerprint(path)
            shutil.copyfile(other, path)  # same size, inode and time, other content
            os.utime(path, ns=(10**18, 10**18))
            self.assertNotEqual(project.fingerprint(path), stamped)
            linked = project.fingerprint(path)
            os.remove(path)
            os.symlink(other, path)
            self.assertNotEqual(project.fingerprint(path), linked)
            target = os.path.join(folder, "inputs", "run.tsv")
            project.write_if_changed(target, "x\n")
            os.utime(target, ns=(10**9, 10**9))
            project.write_if_changed(target, "x\n")
            self.assertEqual(os.stat(target).st_mtime_ns, 10**9)
            project.write_if_changed(target, "y\n")
            self.assertNotEqual(os.stat(target).st_mtime_ns, 10**9)


class ProgramWarnings(unittest.TestCase):
    """The programs' warnings of a run's logs: each distinct line once, counted, with its log."""

    def test_collected_from_the_logs(self):
        with tempfile.TemporaryDirectory() as folder:
            log = os.path.join(folder, "sortaplex.log")
            with open(log, "w") as f:
                f.write("read reads\nwarning: t.txt, line 3: sample \"S3\" has the index pair of the sample on line 1\n"
                        "WARNING: read is not paired:\nleft: @a\nWARNING: read is not paired:\n"
                        "R1.fastq: 2 damaged FASTQ records skipped\nPrint Summary\n")
            result = subprocess.run([sys.executable, os.path.join(SCRIPTS, "program_warnings.py"), "--print", log,
                                     os.path.join(folder, "missing.log")], stdout=subprocess.PIPE, text=True,
                                    check=True)
            self.assertEqual(result.stdout.splitlines(), [
                "genotype: 4 warnings of the programs:",
                f'  1 x warning: t.txt, line 3: sample "S3" has the index pair of the sample on line 1 ({log})',
                f"  2 x WARNING: read is not paired: ({log})",
                f"  1 x R1.fastq: 2 damaged FASTQ records skipped ({log})"])


if __name__ == "__main__":
    unittest.main()

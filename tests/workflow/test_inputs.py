#!/usr/bin/env python3
"""The workflow's ways in and its intermediates, end to end on the built programs:

- real per-sample reads (tests/data/massgenotyping): a folder of paired files with two lanes of one
  sample and a single-end sample, and a sample sheet, in one project;
- a simulated plate as a raw run and as per-sample files made from it, and both mixed (half of the
  pairs each way, pooled per sample): the genotypes agree with the raw run's;
- gzip intermediates (the default) and plain ones give the same genotypes;
- a few damaged records: under max_damaged the run goes on and their counts are shown, over it
  the run stops with one message naming the file;
- an input replaced by other reads with an older modification time is demultiplexed again.

    test_inputs.py BUILD_DIR [unittest arguments]
"""
import glob
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
REAL = os.path.join(ROOT, "tests", "data", "massgenotyping")
GENOTYPE = os.path.join(ROOT, "scripts", "genotype.sh")
BUILD = None


def read_tsv(path):
    with open(path) as f:
        header = f.readline().rstrip("\n").split("\t")
        return [dict(zip(header, line.rstrip("\n").split("\t"))) for line in f]


def open_text(path, mode="rt"):
    return gzip.open(path, mode) if path.endswith(".gz") else open(path, mode)


def records(path):
    with open_text(path) as f:
        lines = f.readlines()
    return [lines[i:i + 4] for i in range(0, len(lines), 4)]


def write_records(path, recs):
    with open_text(path, "wt") as f:
        f.writelines(line for r in recs for line in r)


def read_ids(paths):
    return sorted(r[0].split()[0] for p in paths for r in records(p))


def genotype(config, out, *extra):
    return subprocess.run([GENOTYPE, "--config", config, "--cores", "2", "--bin", BUILD, "--out", out, *extra],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


class Folder(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix=f"workflow inputs {cls.__name__.lower()}_")

    @classmethod
    def tearDownClass(cls):
        if not os.environ.get("KEEP_TEST_FOLDERS"):
            shutil.rmtree(cls.folder)

    def run_ok(self, config, out, *extra):
        result = genotype(config, out, *extra)
        self.assertEqual(result.returncode, 0, result.stdout[-3000:] + result.stderr[-3000:])
        return result

    def write(self, name, text):
        path = os.path.join(self.folder, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def simulate(self, seed, pairs, loci):
        sim = os.path.join(self.folder, "sim")
        subprocess.run([os.path.join(BUILD, "simulator", "ampsim"), "-o", sim, "-s", str(seed), "-n", str(pairs),
                        "-l", str(loci), "-f", "2", "-r", "2", "-L", "200"], check=True, stdout=subprocess.DEVNULL)
        return sim

    def raw_run_config(self, name, tail=""):
        """A project of the simulated run in sim/, as a raw run."""
        return self.write(name, "runs:\n  plate:\n    r1: sim/R1.fastq\n    r2: sim/R2.fastq\n"
                          "    forward_index: sim/forward_index.txt\n    reverse_index: sim/reverse_index.txt\n"
                          "    samples: sim/samples.txt\n    primers: sim/primers.txt\n"
                          "tandora: {depth: 10, threads: 2}\n" + tail)


class RealReads(Folder):
    """The real per-sample reads: sample1 in two lanes, sample3 paired, sample9 single-end (its R1
    alone) in a facility's folder, sample17 from a sample sheet; one workflow run."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        reads = os.path.join(cls.folder, "reads")
        os.makedirs(reads)
        source = os.path.join(REAL, "reads")
        for mate in ("R1", "R2"):
            pairs = records(os.path.join(source, f"sample1_S1_L001_{mate}_001.fastq.gz"))
            write_records(os.path.join(reads, f"sample1_S1_L001_{mate}_001.fastq.gz"), pairs[:60])
            write_records(os.path.join(reads, f"sample1_S1_L002_{mate}_001.fastq.gz"), pairs[60:])
            shutil.copy(os.path.join(source, f"sample3_S3_L001_{mate}_001.fastq.gz"), reads)
        shutil.copy(os.path.join(source, "sample9_S9_L001_R1_001.fastq.gz"), reads)
        sheet = os.path.join(cls.folder, "sheet.tsv")
        with open(sheet, "w") as f:
            f.write("sample\tr1\tr2\n" + "sample17\t{0}/sample17_S17_L001_R1_001.fastq.gz\t"
                    "{0}/sample17_S17_L001_R2_001.fastq.gz\n".format(source))
        cls.config = os.path.join(cls.folder, "project.yaml")
        with open(cls.config, "w") as f:
            f.write(f"""runs:
  facility:
    fastq_folder: reads
    primers: {REAL}/primers.txt
  sheet:
    sample_sheet: sheet.tsv
    primers: {REAL}/primers.txt
tandora: {{depth: 2, threads: 2}}
pooled_samples: true
""")
        cls.out = os.path.join(cls.folder, "out")
        cls.result = genotype(cls.config, cls.out)

    def test_layout_and_tables(self):
        self.assertEqual(self.result.returncode, 0, self.result.stdout[-3000:] + self.result.stderr[-3000:])
        samples = ["sample1", "sample17", "sample3", "sample9"]
        rows = read_tsv(os.path.join(self.out, "genotypes.tsv"))
        self.assertEqual(sorted({r["sample"] for r in rows}), samples)
        with open(os.path.join(REAL, "primers.txt")) as f:
            loci = [line.split()[0] for line in f]
        self.assertEqual(len(rows), len(samples) * len(loci))
        self.assertTrue(any(r["status"] == "called" for r in rows))
        # Every sample's reads went through Sortaplex and were pooled into its gzip file.
        for sample in samples:
            with self.subTest(sample=sample):
                run = "sheet" if sample == "sample17" else "facility"
                tree = glob.glob(os.path.join(glob.escape(os.path.join(self.out, "runs", run, "demux")), "*",
                                              sample + ".R1.fastq.gz"))
                self.assertTrue(tree)
                pooled = os.path.join(self.out, "samples", sample + ".fastq.gz")
                self.assertEqual(read_ids([pooled]), read_ids(tree))
                self.assertEqual(len(glob.glob(os.path.join(glob.escape(os.path.join(self.out, "runs", run, "demux")),
                                                            "*", sample + ".R2.fastq.gz"))) > 0, sample != "sample9")
        # The two lanes of sample1 give what its one file gives.
        lanes = glob.glob(os.path.join(glob.escape(self.out), "runs", "facility", "demux", "*", "sample1.R1.fastq.gz"))
        whole = os.path.join(self.folder, "whole")
        os.makedirs(whole)
        source = os.path.join(REAL, "reads")
        arguments = ["-p", os.path.join(REAL, "primers.txt"), "-1", f"{source}/sample1_S1_L001_R1_001.fastq.gz",
                     "-2", f"{source}/sample1_S1_L001_R2_001.fastq.gz", "-o", whole, "--sample", "sample1", "-D",
                     "--primer-errors", "2"]
        subprocess.run([os.path.join(BUILD, "demultiplexer", "Sortaplex"), *arguments], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertEqual(read_ids(lanes), read_ids(glob.glob(os.path.join(whole, "*", "sample1.R1.fastq"))))
        # Pairs of a sample's files without a locus are counted for the sample.
        summary = read_tsv(os.path.join(self.out, "demux_summary.tsv"))
        self.assertEqual([r for r in summary if r["sample"] == "unassigned" and r["pairs"] != "0"], [])
        self.assertTrue(any(r["locus"] == "unassigned" and r["pairs"] != "0" for r in summary), summary)
        inputs = read_tsv(os.path.join(self.out, "demux_inputs.tsv"))
        self.assertEqual(len(inputs), 9)  # two lanes of two mates, two mates, one single-end file, the sheet's two
        self.assertTrue(all(r["damaged"] == "0" and r["unmated"] == "0" for r in inputs), inputs)
        for name in ("report.html", "exports/genalex.csv", "multiqc/ssr_input_records_mqc.tsv",
                     "program_warnings.tsv"):
            self.assertTrue(os.path.exists(os.path.join(self.out, name)), name)


class SimulatedPlate(Folder):
    """One simulated plate as a raw run (gzip and plain intermediates), as per-sample files made
    from it, and half of it each way."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        sim = os.path.join(cls.folder, "sim")
        subprocess.run([os.path.join(BUILD, "simulator", "ampsim"), "-o", sim, "-s", "7", "-n", "3000", "-l", "3",
                        "-f", "2", "-r", "3", "-L", "200"], check=True, stdout=subprocess.DEVNULL)
        cls.sim = sim
        # Per-sample files: the plate demultiplexed once as the workflow does it by default, each
        # sample's locus files joined and named as a facility's software names them (reads start at
        # the locus primers).
        tree = os.path.join(cls.folder, "tree")
        os.makedirs(tree)
        subprocess.run([os.path.join(BUILD, "demultiplexer", "Sortaplex"), "-f", f"{sim}/forward_index.txt",
                        "-r", f"{sim}/reverse_index.txt", "-c", f"{sim}/samples.txt", "-p", f"{sim}/primers.txt",
                        "-1", f"{sim}/R1.fastq", "-2", f"{sim}/R2.fastq", "-o", tree, "-D", "--index-errors", "1",
                        "--primer-errors", "2"], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(os.path.join(sim, "samples.txt")) as f:
            cls.samples = [line.split()[0] for line in f if line.strip()]
        for half in ("all", "second"):
            os.makedirs(os.path.join(cls.folder, half))
        for n, sample in enumerate(cls.samples, 1):
            for mate in ("R1", "R2"):
                recs = [r for path in sorted(glob.glob(os.path.join(tree, "*", f"{sample}.{mate}.fastq")))
                        for r in records(path)]
                write_records(os.path.join(cls.folder, "all", f"{sample}_S{n}_L001_{mate}_001.fastq.gz"), recs)
        # The mixed project: the first half of the raw run's pairs raw, the reads of the second half
        # as per-sample files.
        ids = {}
        for mate in ("R1", "R2"):
            recs = records(os.path.join(sim, f"{mate}.fastq"))
            write_records(os.path.join(cls.folder, f"first_{mate}.fastq"), recs[:1500])
            ids = {r[0].split()[0][1:] for r in recs[1500:]}
        for n, sample in enumerate(cls.samples, 1):
            for mate in ("R1", "R2"):
                recs = [r for r in records(os.path.join(cls.folder, "all", f"{sample}_S{n}_L001_{mate}_001.fastq.gz"))
                        if r[0].split()[0][1:] in ids]
                write_records(os.path.join(cls.folder, "second", f"{sample}_S{n}_L001_{mate}_001.fastq.gz"), recs)
        tables = ("    forward_index: sim/forward_index.txt\n    reverse_index: sim/reverse_index.txt\n"
                  "    samples: sim/samples.txt\n    primers: sim/primers.txt\n")
        tandora = "tandora: {depth: 10, threads: 2}\npooled_samples: true\n"
        cls.configs = {
            "raw": cls.write_config("raw.yaml", f"runs:\n  plate:\n    r1: sim/R1.fastq\n    r2: sim/R2.fastq\n"
                                    f"{tables}{tandora}"),
            "plain": cls.write_config("plain.yaml", f"runs:\n  plate:\n    r1: sim/R1.fastq\n    r2: sim/R2.fastq\n"
                                      f"{tables}{tandora}compress: false\n"),
            "per-sample": cls.write_config("per_sample.yaml", f"runs:\n  plate:\n    fastq_folder: all\n"
                                           f"    primers: sim/primers.txt\n{tandora}"),
            "mixed": cls.write_config("mixed.yaml", f"runs:\n  first:\n    r1: first_R1.fastq\n"
                                      f"    r2: first_R2.fastq\n{tables}  second:\n    fastq_folder: second\n"
                                      f"    primers: sim/primers.txt\n{tandora}"),
        }
        cls.results = {name: genotype(config, os.path.join(cls.folder, "out_" + name))
                       for name, config in cls.configs.items()}

    @classmethod
    def write_config(cls, name, text):
        path = os.path.join(cls.folder, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def out(self, name):
        result = self.results[name]
        self.assertEqual(result.returncode, 0, result.stdout[-3000:] + result.stderr[-3000:])
        return os.path.join(self.folder, "out_" + name)

    def calls(self, name):
        return {(r["locus"], r["sample"]): (r["allele1"], r["allele2"], r["status"])
                for r in read_tsv(os.path.join(self.out(name), "genotypes.tsv"))}

    def test_gzip_intermediates_give_the_plain_run_genotypes(self):
        for table in ("genotypes.tsv", "stacks.tsv", "allele_counts.tsv", "demux_summary.tsv"):
            with self.subTest(table=table):
                with open(os.path.join(self.out("raw"), table)) as a, open(os.path.join(self.out("plain"), table)) as b:
                    self.assertEqual(a.read(), b.read())
        self.assertTrue(glob.glob(os.path.join(glob.escape(self.out("raw")), "runs", "plate", "demux", "*",
                                               "*.R1.fastq.gz")))
        self.assertFalse(glob.glob(os.path.join(glob.escape(self.out("plain")), "runs", "plate", "demux", "*",
                                                "*.fastq.gz")))
        for sample in self.samples:
            self.assertEqual(read_ids([os.path.join(self.out("raw"), "samples", sample + ".fastq.gz")]),
                             read_ids([os.path.join(self.out("plain"), "samples", sample + ".fastq")]))

    def test_per_sample_and_mixed_plates_genotype_as_the_raw_run(self):
        raw = self.calls("raw")
        # The truth in the model's lengths: the amplicon's, or between anchors where the reads end
        # before the reverse primer.
        amplicons = os.path.join(self.folder, "truth_amplicons.tsv")
        subprocess.run([sys.executable, os.path.join(ROOT, "workflow", "scripts", "truth_lengths.py"), self.sim,
                        amplicons, os.path.join(self.out("raw"), "tandora", "Loci.tsv")], check=True)
        truth = {(t["locus"], t["sample"]): tuple(sorted((t["allele1"], t["allele2"])))
                 for t in read_tsv(amplicons) if int(t.get("pairs", 1)) > 0}
        for name in ("per-sample", "mixed"):
            with self.subTest(project=name):
                calls = self.calls(name)
                self.assertEqual(calls, raw)
                right = sum(tuple(sorted(calls[c][:2])) == truth[c] for c in truth if calls[c][2] == "called")
                called = sum(calls[c][2] == "called" for c in truth)
                self.assertGreaterEqual(right, 0.85 * called)
        # Mixed: each sample's pooled reads are those of both runs.
        mixed = self.out("mixed")
        for sample in self.samples:
            with self.subTest(sample=sample):
                parts = [p for run in ("first", "second") for p in glob.glob(os.path.join(
                    glob.escape(os.path.join(mixed, "runs", run, "demux")), "*", sample + ".R1.fastq.gz"))]
                self.assertEqual(read_ids([os.path.join(mixed, "samples", sample + ".fastq.gz")]), read_ids(parts))

    def test_replaced_input_with_an_older_time_reruns(self):
        out = self.out("plain")
        summary = os.path.join(out, "demux_summary.tsv")
        before = sum(int(r["pairs"]) for r in read_tsv(summary))
        # Other reads (the first half of the pairs), older than the results, copied over the input
        # with their time kept (cp -p).
        work = os.path.join(self.folder, "replaced")
        os.makedirs(work)
        shutil.copytree(self.sim, os.path.join(work, "sim"))
        config = os.path.join(work, "plain.yaml")
        shutil.copy(self.configs["plain"], config)
        first = self.run_ok(config, os.path.join(work, "out"))
        del first
        for mate in ("R1", "R2"):
            older = os.path.join(self.folder, f"first_{mate}.fastq")
            os.utime(older, (1_000_000_000, 1_000_000_000))
            subprocess.run(["cp", "-p", older, os.path.join(work, "sim", f"{mate}.fastq")], check=True)
        self.run_ok(config, os.path.join(work, "out"))
        after = sum(int(r["pairs"]) for r in read_tsv(os.path.join(work, "out", "demux_summary.tsv")))
        self.assertEqual((before, after), (3000, 1500))


class DamagedRecords(Folder):
    """Two damaged R1 records (their R2 mates then unmated) among 8,000: under max_damaged (the
    default 0.001) the run goes on and their counts are in demux_inputs.tsv and the report; over it
    (0.0001) it stops naming the file."""

    def test_under_and_over_max_damaged(self):
        sim = self.simulate(9, 4000, 2)
        r1 = os.path.join(sim, "R1.fastq")
        with open(r1) as f:
            lines = f.readlines()
        for record in (100, 1500):
            lines[4 * record + 2] = "not a separator\n"
        with open(r1, "w") as f:
            f.writelines(lines)
        out = os.path.join(self.folder, "under")
        result = self.run_ok(self.raw_run_config("under.yaml"), out)
        inputs = {os.path.basename(r["file"]): r for r in read_tsv(os.path.join(out, "demux_inputs.tsv"))}
        damaged = int(inputs["R1.fastq"]["damaged"]) + int(inputs["R1.fastq"]["unmated"])
        self.assertGreater(damaged, 0, inputs)
        self.assertIn("damaged or unmated records", result.stdout)  # among the programs' warnings
        with open(os.path.join(out, "report.html")) as f:
            html = f.read()
        self.assertIn('id="damaged-table"', html)
        self.assertIn('id="warnings-table"', html)
        if shutil.which("multiqc"):  # MultiQC's table of the input records holds the counts
            report = os.path.join(self.folder, "multiqc")
            subprocess.run(["multiqc", "--no-ansi", "--quiet", "-o", report, out], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            rows = read_tsv(os.path.join(report, "multiqc_data", "multiqc_ssr_input_records_table.txt"))
            shown = {os.path.basename(r["Sample"]): (float(r["damaged"]), float(r["unmated"])) for r in rows}
            self.assertEqual(shown["R1.fastq"][0] + shown["R1.fastq"][1], damaged, shown)
        result = genotype(self.raw_run_config("over.yaml", "max_damaged: 0.0001\n"), os.path.join(self.folder, "over"))
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("more than max_damaged", result.stdout + result.stderr)
        self.assertIn("R1.fastq", result.stdout + result.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "over", "genotypes.tsv")))


class ReportOutputs(Folder):
    """Sample names with "$...$" (mathematical text to matplotlib, here malformed) and a quote reach the report and
    the exports as written; a report file deleted after a run is made again by the next one."""

    def test_names_and_rebuilt_outputs(self):
        samples = os.path.join(self.simulate(3, 1500, 2), "samples.txt")
        with open(samples) as f:
            text = f.read()
        with open(samples, "w") as f:
            f.write(text.replace("S01 ", "$S^$ ", 1).replace("S02 ", 'S"2 ', 1))
        config = self.raw_run_config("project.yaml")
        out = os.path.join(self.folder, "out")
        self.run_ok(config, out)
        with open(os.path.join(out, "report.html"), encoding="utf-8") as f:
            html = f.read()
        chart = html[html.index('id="sample-chart"'):]
        self.assertIn("$S^$", chart[:chart.index("</div>")])  # a tick label as written, not mathematics
        with open(os.path.join(out, "exports", "genotypes_long.tsv")) as f:
            self.assertEqual({line.split("\t")[0] for line in f} & {"$S^$", 'S"2'}, {"$S^$", 'S"2'})
        with open(os.path.join(out, "multiqc", "ssr_demultiplexing_mqc.tsv")) as f:
            self.assertIn("$S^$", f.read())
        removed = [os.path.join(out, "exports", "genalex.csv"),
                   os.path.join(out, "multiqc", "ssr_general_stats_mqc.json")]
        for path in removed:
            os.remove(path)
        self.run_ok(config, out)
        for path in removed:
            self.assertTrue(os.path.exists(path), path)


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main()

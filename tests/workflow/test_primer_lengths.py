#!/usr/bin/env python3
"""The workflow's default calls measure alleles between the primers.

    test_primer_lengths.py BUILD_DIR [unittest arguments]

A small simulated plate whose loci have the shapes of real loci (a homopolymer beside an invariant
dinucleotide, a second product of the same primers, a very short allele), through the workflow
with its defaults in both Tandora modes: the genotypes are the truth's amplicon lengths, the
allele counts are the reads the calls were made from, and the second product is listed, not
called. Then the primer table the workflow gives Tandora, and the projects it refuses.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_workflow as tw  # noqa: E402

sys.path.insert(0, tw.SCRIPTS)
import project as project_config  # noqa: E402

# Seed and shapes chosen so that the plate holds homopolymer loci and a paralog.
AMPSIM = ["-s", "3", "-n", "12000", "-l", "4", "-f", "4", "-r", "8", "-L", "250", "--paralog", "0.25",
          "--homopolymer-locus", "0.25", "--short-alleles", "0.25"]
RUN = """  {name}:
    r1: {r1}
    r2: {r2}
    forward_index: sim/forward_index.txt
    reverse_index: sim/reverse_index.txt
    samples: sim/samples.txt
    primers: {primers}
"""


def by_cell(rows):
    return {(r["locus"], r["sample"]): r for r in rows}


class PrimerLengths(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="workflow primer lengths_")
        cls.sim = os.path.join(cls.folder, "sim")
        subprocess.run([os.path.join(tw.BUILD, "simulator", "ampsim"), "-o", cls.sim, *AMPSIM], check=True,
                       stdout=subprocess.DEVNULL)
        cls.outs, cls.results = {}, {}
        for mode in ("joint", "per-locus"):
            config = cls.write(f"{mode}.yaml", "runs:\n" + RUN.format(name="plate", r1="sim/R1.fastq",
                                                                      r2="sim/R2.fastq", primers="sim/primers.txt")
                               + f"tandora: {{mode: {mode}, threads: 2}}\ntruth: sim\n")
            cls.outs[mode] = os.path.join(cls.folder, mode)
            cls.results[mode] = tw.genotype(config, cls.outs[mode])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    @classmethod
    def write(cls, name, text):
        path = os.path.join(cls.folder, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def out(self, mode):
        result = self.results[mode]
        self.assertEqual(result.returncode, 0, result.stdout[-3000:] + result.stderr[-3000:])
        return self.outs[mode]

    def truth_table(self, name):
        return tw.read_tsv(os.path.join(self.sim, "truth", name))

    def test_genotypes_are_the_truths_amplicon_lengths(self):
        structures = " ".join(l["structure"] for l in self.truth_table("loci.tsv"))
        self.assertIn("homopolymer", structures)
        self.assertIn("paralog", structures)
        details = by_cell(self.truth_table("genotype_details.tsv"))
        for mode in ("joint", "per-locus"):
            with self.subTest(mode=mode):
                truth = by_cell(tw.read_tsv(os.path.join(self.out(mode), "truth", "genotypes.tsv")))
                # The workflow's truth is the simulator's amplicon lengths, shorter first.
                self.assertEqual({c: (t["allele1"], t["allele2"]) for c, t in truth.items()},
                                 {c: tuple(sorted((d["amplicon1"], d["amplicon2"]), key=int))
                                  for c, d in details.items()})
                calls = by_cell(tw.read_tsv(os.path.join(self.out(mode), "genotypes.tsv")))
                self.assertEqual(set(calls), set(truth))
                called = [c for c, r in calls.items() if r["status"] == "called"]
                wrong = {c: (calls[c]["allele1"], calls[c]["allele2"], truth[c]["allele1"], truth[c]["allele2"])
                         for c in called
                         if (calls[c]["allele1"], calls[c]["allele2"]) != (truth[c]["allele1"], truth[c]["allele2"])}
                self.assertEqual(wrong, {})
                deep = [c for c, t in truth.items() if int(t["pairs"]) >= 20]
                self.assertGreaterEqual(len(set(called) & set(deep)), 0.9 * len(deep))

    def test_allele_counts_are_the_reads_of_the_calls(self):
        for mode in ("joint", "per-locus"):
            with self.subTest(mode=mode):
                out = self.out(mode)
                calls = by_cell(tw.read_tsv(os.path.join(out, "genotypes.tsv")))
                counts = {}  # (locus, sample, stack) -> {length: reads}
                for row in tw.read_tsv(os.path.join(out, "allele_counts.tsv")):
                    counts.setdefault((row["locus"], row["sample"], row["stack"]), {})[row["length"]] = \
                        int(row["reads"])
                for (locus, sample), row in calls.items():
                    lengths = counts.get((locus, sample, row["stack"]), {})
                    self.assertEqual(sum(lengths.values()), int(row["depth"]), (locus, sample))
                    if row["status"] == "called":
                        self.assertLessEqual({row["allele1"], row["allele2"]}, set(lengths), (locus, sample))
                # Every row is one of Tandora's Lengths.tsv, a second product's under its locus.
                tandora = [os.path.join(out, "tandora")] if mode == "joint" else \
                    [os.path.join(out, "tandora", locus) for locus in sorted({l for l, _ in calls})]
                prefix = "" if mode == "joint" else "{}/"
                lengths = {}
                for folder in tandora:
                    for r in tw.read_tsv(os.path.join(folder, "Lengths.tsv")):
                        key = (r["locus"].split(".")[0], r["sample"], prefix.format(os.path.basename(folder)) + r["stack"])
                        lengths.setdefault(key, {})[r["length"]] = int(r["reads"])
                self.assertEqual(counts, lengths)

    def test_a_second_product_is_listed_not_called(self):
        paralogs = {p["locus"] for p in self.truth_table("paralog_loci.tsv")}
        truth = by_cell(self.truth_table("genotype_details.tsv"))
        for mode in ("joint", "per-locus"):
            with self.subTest(mode=mode):
                out = self.out(mode)
                stacks = tw.read_tsv(os.path.join(out, "stacks.tsv"))
                second = {s["locus"] for s in stacks if s["note"].startswith("second_product_of:")}
                self.assertEqual(second, paralogs)
                self.assertTrue(all(s["note"] == "second_product_of:" + s["locus"] for s in stacks
                                    if s["locus"] in second and s["note"].startswith("second")))
                loci = {"SSR01", "SSR02", "SSR03", "SSR04"}
                for table in ("genotypes.tsv", "exports/genotypes_long.tsv"):
                    self.assertEqual({r["locus"] for r in tw.read_tsv(os.path.join(out, table))}, loci, table)
                # No call at a paralog's locus carries a length the locus's truth lacks.
                for row in tw.read_tsv(os.path.join(out, "genotypes.tsv")):
                    if row["locus"] in paralogs and row["status"] == "called":
                        t = truth[(row["locus"], row["sample"])]
                        self.assertLessEqual({row["allele1"], row["allele2"]}, {t["amplicon1"], t["amplicon2"]})

    def test_tandora_gets_the_primer_table_with_the_model_only(self):
        runs = "runs:\n" + RUN.format(name="one", r1="sim/R1.fastq", r2="sim/R2.fastq", primers="sim/primers.txt")
        for name, extra, wanted in (
                ("joint", "tandora: {threads: 2}\n", ["--primers inputs/primers.txt"]),
                ("per-locus", "tandora: {mode: per-locus, threads: 2}\n", ["--primers inputs/primers/SSR01.txt",
                                                                          "--primers inputs/primers/SSR04.txt"]),
                ("ratio", "calls: ratio\n", [])):
            with self.subTest(name):
                config = self.write(f"dry_{name}.yaml", runs + extra)
                out = os.path.join(self.folder, "dry_" + name)
                result = tw.genotype(config, out, "--dry-run", "--printshellcmds")
                self.assertEqual(result.returncode, 0, result.stderr[-3000:])
                tandora = [line.replace("'", " ") + " " for line in result.stdout.splitlines() if "run_tandora" in line]
                for argument in wanted:
                    self.assertTrue(any(f" {argument} " in line for line in tandora), (argument, tandora))
                if not wanted:
                    self.assertFalse(any("--primers" in line for line in tandora), tandora)
                if name == "per-locus":
                    with open(os.path.join(out, "inputs", "primers", "SSR02.txt")) as f:
                        self.assertEqual([line.split()[0] for line in f], ["SSR02"])

    def test_primer_tables_across_runs(self):
        """Two runs: a locus named in both with the same primers is one row; one name with other
        primers, or one primer pair with two names, is refused with the model (its lengths are
        between the primers) and accepted with the ratio rules, as before."""
        with open(os.path.join(self.sim, "primers.txt")) as f:
            rows = [line.split() for line in f if line.strip()]
        for mate in ("R1", "R2"):
            shutil.copy(os.path.join(self.sim, f"{mate}.fastq"), os.path.join(self.folder, f"copy_{mate}.fastq"))
        other_primers = [rows[0][:1] + [rows[0][1] + "A", rows[0][2]]] + rows[1:]
        renamed = [["OTHER"] + rows[0][1:]] + rows[1:]
        for name, second_rows, refused in (
                ("same primers", rows[1:] + rows[:1], None),
                ("a locus with other primers", other_primers,
                 f"locus '{rows[0][0]}' has the primers {rows[0][1]} {rows[0][2]} in run one but {rows[0][1]}A"),
                ("one primer pair with two names", renamed,
                 f"the primers {rows[0][1]} {rows[0][2]} are locus '{rows[0][0]}' in run one but locus 'OTHER' in "
                 f"run two")):
            with self.subTest(name):
                self.write("second_primers.txt", "".join(" ".join(r) + "\n" for r in second_rows))
                text = ("runs:\n" + RUN.format(name="one", r1="sim/R1.fastq", r2="sim/R2.fastq",
                                               primers="sim/primers.txt")
                        + RUN.format(name="two", r1="copy_R1.fastq", r2="copy_R2.fastq", primers="second_primers.txt"))
                model = self.write("two_runs.yaml", text)
                ratio = self.write("two_runs_ratio.yaml", text + "calls: ratio\n")
                project_config.load(ratio)
                if refused is None:
                    project = project_config.load(model)
                    self.assertEqual(project.primer_rows(), [tuple(r) for r in rows])
                    self.assertEqual(project.primer_rows(rows[1][0]), [tuple(rows[1])])
                    continue
                with self.assertRaises(project_config.ProjectError) as raised:
                    project_config.load(model)
                self.assertIn(refused, str(raised.exception))


class TandoraTables(unittest.TestCase):
    def test_a_missing_length_table_fails_the_step(self):
        """With the model run_tandora.py needs Lengths.tsv beside Tandora's other tables."""
        with tempfile.TemporaryDirectory() as work:
            fake = os.path.join(work, "Tandora")
            with open(fake, "w") as f:
                f.write('#!/bin/sh\nwhile [ "$1" != -o ]; do shift; done\n'
                        'for t in seqStat.txt Depth.txt Genotype.txt origins.tsv Calls.tsv Loci.tsv $LENGTHS; do'
                        ' : >"$2/$t"; done\n')
            os.chmod(fake, 0o755)
            for lengths, status in (("Lengths.tsv", 0), ("", 1)):
                with self.subTest(lengths=lengths or "none"):
                    result = subprocess.run(
                        [sys.executable, os.path.join(tw.SCRIPTS, "run_tandora.py"), fake, "out", "1",
                         "--model --primers primers.txt", "plate1", os.path.join(tw.FIXTURE, "demux"),
                         os.path.join(tw.FIXTURE, "samples.txt"), os.path.join(tw.FIXTURE, "primers.txt")],
                        cwd=work, env=dict(os.environ, LENGTHS=lengths), stdout=subprocess.PIPE,
                        stderr=subprocess.PIPE, text=True)
                    self.assertEqual(result.returncode, status, result.stderr)
                    if status:
                        self.assertIn("Tandora wrote no out/Lengths.tsv", result.stderr)


class PrimerNaming(unittest.TestCase):
    """The naming with a primer table on a hand-made Tandora output: locus L1 (stack 0, stack 2
    merged into it) with a second product L1.2 (stack 7), L2 (stack 1), L3 without reads, and a
    stack of no locus (3). S1 is homozygous at 30 with two sequences at that length (isoalleles):
    X from Calls.tsv, Y from its reads between the primers, one of them with a differing base in
    the forward primer and the reverse primer's IUPAC code read as C. S2's reads at L2 all end
    before the reverse primer."""

    FORWARD, REVERSE = "ACGTACGTCA", "GATTGGCCRA"  # the reverse primer's reverse complement: TYGGCCAATC
    X, Y = "ACACACACAC", "ACACATACAC"
    LOCI = [("0", "0,2", "AC", "ACACA", "ACAC", "29", "L1", "locus"),
            ("7", "7", "AG", "AGAGA", "AGAG", "9", "L1.2", "second_product_of:L1"),
            ("1", "1", "CT", "CTCTC", "CTCT", "8", "L2", "locus")]
    CALLS = [("0", "S1", "30", "30", "12", "12", "20", "31", "called", "isoalleles", "gtca" + X + "ttgg", "L1"),
             ("0", "S2", "30", "32", "5", "4", "9", "17", "low_quality", ".", "gtca" + X + "ttgg", "L1"),
             ("7", "S1", "34", "34", "9", "9", "9", "25", "called", ".", "gtcaAGAGAGAGAGAGttgg", "L1.2"),
             ("1", "S1", "28", "28", "8", "8", "8", "4", "low_quality", ".", "gtcaCTCTCTCTttgg", "L2"),
             # Every read of S2 at L2 ends before the reverse primer: it has reads, none measures.
             ("1", "S2", "0", "0", "0", "0", "0", "0", "low_depth", "low_depth,long_allele", ".", "L2")]
    LENGTHS = [("0", "L1", "S1", "28", "3"), ("0", "L1", "S1", "30", "17"), ("0", "L1", "S2", "30", "5"),
               ("0", "L1", "S2", "32", "4"), ("7", "L1.2", "S1", "34", "9"), ("1", "L2", "S1", "28", "8")]

    def test_tables_of_a_run_with_the_primer_table(self):
        with tempfile.TemporaryDirectory() as out:
            tandora = os.path.join(out, "tandora")
            os.makedirs(tandora)

            def table(name, header, rows):
                with open(os.path.join(tandora, name), "w") as f:
                    f.write("\t".join(header) + "\n" + "".join("\t".join(r) + "\n" for r in rows))

            table("Depth.txt", ["stack_id", "motif", "Repeats", "total_counts", "S1", "S2"],
                  [("0", "GTCA(AC)TTGG", "10", "25", "20", "5"), ("1", "GTCA(CT)TTGG", "8", "8", "8", "0"),
                   ("2", "CATG(AC)GGTT", "6", "4", "4", "0"), ("3", "TTTT(AT)CCCC", "20", "1", "1", "0")])
            table("origins.tsv", ["stack", "origin", "reads"], [("0", "L1", "25"), ("1", "L2", "8"), ("2", "L1", "4")])
            table("Genotype.txt", ["stack", "samples", "allel1", "allele2"],
                  [("0", "S1", "30", "30"), ("0", "S2", "Unscored", "Unscored"), ("7", "S1", "34", "34"),
                   ("7", "S2", "0", "0"), ("1", "S1", "Unscored", "Unscored"), ("1", "S2", "0", "0")])
            table("Calls.tsv", ["stack", "sample", "allele1", "allele2", "reads1", "reads2", "depth", "quality",
                                "call", "flags", "sequence1", "sequence2", "locus"],
                  [c[:11] + c[10:] for c in self.CALLS])
            table("Loci.tsv", ["stack", "stacks", "motif", "left_flank", "right_flank", "reads", "minus_one",
                               "locus", "product"], [l[:6] + ("0.1",) + l[6:] for l in self.LOCI])
            table("Lengths.tsv", ["stack", "locus", "sample", "length", "reads"], self.LENGTHS)
            read = self.FORWARD + "{}" + "T{}GGCCAATC" + "GGA"
            table("seqStat.txt", ["ID", "SEQ", "S1", "S2", ""],
                  [("p0", read.format(self.X, "T"), "12", "5", ""),
                   ("p1", "ACGAACGTCA" + self.Y + "TCGGCCAATCGG", "4", "0", ""),   # one differing base
                   ("p2", read.format(self.Y, "C"), "3", "0", ""),
                   ("p3", "TGGAACGTCA" + "ACACACACTC" + "TTGGCCAATC", "9", "0", ""),  # three: not L1
                   ("p4", read.format("ACACAGACAC", "T"), "2", "7", "")])
            primers = os.path.join(out, "primers.txt")
            with open(primers, "w") as f:
                f.write(f"L1 {self.FORWARD} {self.REVERSE}\nL2 CCCCGGGGAA TTTTAAAACC\nL3 GGGGAAAACC AAAACCCCTT\n")
            registry = os.path.join(out, "alleles.tsv")
            subprocess.run([sys.executable, os.path.join(tw.SCRIPTS, "name_stacks.py"), "--origins", "--model",
                            "--registry", registry, "--source", "fixture", "--primers", "joint", tandora, out,
                            "plate1", os.path.join(tw.FIXTURE, "demux"), os.path.join(tw.FIXTURE, "samples.txt"),
                            primers], check=True, stdout=subprocess.DEVNULL)
            with open(os.path.join(out, "stacks.tsv")) as f:
                self.assertEqual(f.read().splitlines(), [
                    "stack\tlocus\tshare\treads\tmotif\tleft_flank\tright_flank\tnote",
                    "0\tL1\t1.000\t29\tAC\tACACA\tACAC\t",
                    "7\tL1\t1.000\t9\tAG\tAGAGA\tAGAG\tsecond_product_of:L1",
                    "1\tL2\t1.000\t8\tCT\tCTCTC\tCTCT\t",
                    "3\tNA\t0.000\t1\tAT\tTTTT\tCCCC\tno_locus"])
            with open(os.path.join(out, "allele_counts.tsv")) as f:
                self.assertEqual(f.read().splitlines(), ["locus\tsample\tstack\tlength\treads"] + [
                    "\t".join((locus.split(".")[0], sample, stack, length, reads))
                    for stack, locus, sample, length, reads in (self.LENGTHS[0], self.LENGTHS[1], self.LENGTHS[4],
                                                                self.LENGTHS[2], self.LENGTHS[3], self.LENGTHS[5])])
            rows = by_cell(tw.read_tsv(os.path.join(out, "genotypes.tsv")))
            self.assertEqual(sorted(rows), [(l, s) for l in ("L1", "L2", "L3") for s in ("S1", "S2", "S3")])
            columns = ("allele1", "allele2", "depth", "stack", "status", "quality", "flags", "sequence1", "sequence2",
                       "allele1_name", "allele2_name")
            for cell, wanted in ((("L1", "S1"), ["30", "30", "20", "0", "called", "31", "isoalleles", self.X, self.Y,
                                                 "30", "30b"]),
                                 (("L1", "S2"), ["NA", "NA", "9", "0", "unscored", "17", ".", "NA", "NA", "NA", "NA"]),
                                 (("L2", "S2"), ["NA", "NA", "0", "1", "unscored", "0", "low_depth,long_allele", "NA",
                                                 "NA", "NA", "NA"]),
                                 (("L3", "S1"), ["NA", "NA", "0", "NA", "no_reads", "NA", "NA", "NA", "NA", "NA",
                                                 "NA"])):
                self.assertEqual([rows[cell][c] for c in columns], wanted, cell)
            self.assertEqual([(a["locus"], a["name"], a["length"], a["sequence"]) for a in tw.read_tsv(registry)],
                             [("L1", "30", "30", self.X), ("L1", "30b", "30", self.Y)])


if __name__ == "__main__":
    tw.BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main()

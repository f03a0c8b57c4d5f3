#!/usr/bin/env python3
"""The workflow's calls: the model by default, the ratio rules one key (or one flag) away.

    test_calls_default.py BUILD_DIR [unittest arguments]

Uses the two-run simulated project of test_workflow.py.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_workflow as tw  # noqa: E402


def write_project(path, tandora="{mode: joint, threads: 2}", extra=""):
    """The simulated project with the given Tandora settings and further top-level keys."""
    tw.write_config(path)
    with open(path) as f:
        text = f.read()
    text = re.sub(r"^tandora: .*$", lambda _: f"tandora: {tandora}", text, flags=re.M)
    with open(path, "w") as f:
        f.write(text + extra)
    return path


class Calls(tw.SimulatedProject):
    def commands(self, config, *flags):
        result = tw.run_ok(self, config, os.path.join(self.folder, "dry"), *flags, "--dry-run", "--printshellcmds")
        lines = result.stdout.splitlines()
        sortaplex = next(l for l in lines if "demultiplex.sh" in l and "a_R1.fastq" in l).replace("'", " ") + " "
        tandora = next(l for l in lines if "run_tandora" in l).replace("'", " ") + " "
        return sortaplex, tandora

    def test_options_of_each_rule_set(self):
        plain = write_project(os.path.join(self.folder, "plain.yaml"))
        ratio = write_project(os.path.join(self.folder, "ratio.yaml"), extra="calls: ratio\n")
        own = write_project(os.path.join(self.folder, "own.yaml"), tandora="{mode: joint, depth: 12, min_quality: 30}")
        model = (["--index-errors 1", "--primer-errors 2"], ["-d 5", "--model"])
        for name, config, flags, (sortaplex_wanted, tandora_wanted), unwanted in (
                ("default", plain, (), model, []),
                ("--accurate, harmless", plain, ("--accurate",), model, []),
                ("--accurate over calls: ratio", ratio, ("--accurate",), model, []),
                ("project's own depth and quality", own, (), (model[0], ["-d 12", "--model", "--min-quality 30"]),
                 ["-d 5"]),
                ("calls: ratio", ratio, (), ([], []), ["--model", "--index-errors", "--primer-errors", " -d "]),
                ("--ratio-rules", plain, ("--ratio-rules",), ([], []),
                 ["--model", "--index-errors", "--primer-errors", " -d "])):
            with self.subTest(name):
                sortaplex, tandora = self.commands(config, *flags)
                for argument in sortaplex_wanted:
                    self.assertIn(f" {argument} ", sortaplex)
                for argument in tandora_wanted:
                    self.assertIn(f" {argument} ", tandora)
                for argument in unwanted:
                    self.assertNotIn(argument, sortaplex + tandora)

    def test_project_keys_reach_the_naming_and_the_report(self):
        registry = os.path.join(self.folder, "shared alleles.tsv")
        config = write_project(os.path.join(self.folder, "keys.yaml"),
                               extra=f"min_quality: 30\nexport_alleles: names\nallele_registry: {registry}\n")
        result = tw.run_ok(self, config, os.path.join(self.folder, "dry"), "--dry-run", "--printshellcmds")
        lines = result.stdout.splitlines()
        naming = next(l for l in lines if "name_stacks.py" in l)
        report = next(l for l in lines if "build_report.py" in l)
        self.assertIn(f"--model --registry '{registry}' --source 'keys:lane1,lane 2'", naming)
        self.assertIn("--min-quality 30 --export-alleles names", report)

    def test_bad_settings(self):
        for name, extra, tandora, words in (
                ("unknown calls", "calls: maybe\n", None, "calls must be one of model, ratio"),
                ("negative min_quality", "min_quality: -1\n", None, "min_quality"),
                ("names without the model", "calls: ratio\nexport_alleles: names\n", None, "export_alleles"),
                ("model key against calls", "calls: ratio\n", "{mode: joint, model: true}", "calls chooses"),
                ("registry in a missing folder", "allele_registry: nowhere/alleles.tsv\n", None, "nowhere")):
            with self.subTest(name):
                config = write_project(os.path.join(self.folder, "bad.yaml"), extra=extra,
                                       **({"tandora": tandora} if tandora else {}))
                result = tw.genotype(config, os.path.join(self.folder, "bad_out"))
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(words, result.stderr)
        result = tw.genotype(self.config, os.path.join(self.folder, "bad_out"), "--accurate", "--ratio-rules")
        self.assertIn("exclude each other", result.stderr)

    def test_default_gives_model_calls_with_quality_and_ratio_rules_give_none(self):
        default = os.path.join(self.folder, "default")
        tw.run_ok(self, write_project(os.path.join(self.folder, "plain.yaml")), default)
        rows = tw.read_tsv(os.path.join(default, "genotypes.tsv"))
        called = [r for r in rows if r["status"] == "called"]
        self.assertGreater(len(called), 0.8 * len(rows))
        calls = {(r["stack"], r["sample"]): r for r in tw.read_tsv(os.path.join(default, "tandora", "Calls.tsv"))}
        primary = {member: locus["stack"] for locus in tw.read_tsv(os.path.join(default, "tandora", "Loci.tsv"))
                   for member in locus["stacks"].split(",")}
        for r in called:
            source = calls[(primary[r["stack"]], r["sample"])]
            self.assertEqual((r["quality"], r["flags"]), (source["quality"], source["flags"]))
            self.assertGreaterEqual(float(r["quality"]), 20)
            for i in (1, 2):
                self.assertEqual(r[f"sequence{i}"], "".join(c for c in source[f"sequence{i}"] if c.isupper()))
                self.assertTrue(r[f"allele{i}_name"].startswith(r[f"allele{i}"]))
        registry = tw.read_tsv(os.path.join(default, "alleles.tsv"))
        self.assertEqual({(a["locus"], a["sequence"]) for a in registry},
                         {(r["locus"], r[f"sequence{i}"]) for r in called for i in (1, 2)})
        with open(os.path.join(default, "report.html")) as f:
            page = f.read()
        self.assertIn('id="checks"', page)

        for name, config, flags in (("ratio", write_project(os.path.join(self.folder, "ratio.yaml"),
                                                             tandora="{mode: joint, depth: 10, threads: 2}",
                                                             extra="calls: ratio\n"), ()),
                                    ("ratio_flag", write_project(os.path.join(self.folder, "plain10.yaml"),
                                                                 tandora="{mode: joint, depth: 10, threads: 2}"),
                                     ("--ratio-rules",))):
            with self.subTest(name):
                out = os.path.join(self.folder, name)
                tw.run_ok(self, config, out, *flags)
                rows = tw.read_tsv(os.path.join(out, "genotypes.tsv"))
                self.assertFalse(os.path.exists(os.path.join(out, "tandora", "Calls.tsv")))
                self.assertFalse(os.path.exists(os.path.join(out, "alleles.tsv")))
                self.assertEqual({r[c] for r in rows for c in tw_model_columns()}, {"NA"})
                # The ratio rules' calls are Tandora's Genotype.txt, as before the model was the default.
                with open(os.path.join(out, "tandora", "Genotype.txt")) as f:
                    f.readline()
                    genotype = {tuple(line.split()[:2]): line.split()[2:] for line in f}
                for r in rows:
                    if r["status"] == "called":
                        self.assertEqual(genotype[(r["stack"], r["sample"])], [r["allele1"], r["allele2"]])


class ModelNaming(unittest.TestCase):
    """Naming with the model's tables on the hand-made Tandora output of test_workflow's Naming:
    the model merged stacks 2 and 0 of locus L1 and calls it under stack 2, while stack 0 (most
    reads) is the locus's stack."""

    LEFT, RIGHT = "CAATTTCCACGCCTGATA", "GGAGACGCCCACACCCACT"
    X, Y = "AC" * 12, "AC" * 5 + "AT" + "AC" * 6
    # S1 is homozygous at 24 with two sequences (isoalleles): X from Calls.tsv, Y from its reads.
    CALLS = [("2", "S1", "24", "24", "10", "10", "10", "31", "called", "isoalleles",
              LEFT.lower() + X + RIGHT.lower()),
             ("2", "S2", "24", "28", "5", "4", "9", "17", "low_quality", "isoalleles", "cgTGTGTGTGTGTGTGTGTGTGTGac"),
             ("1", "S1", "18", "18", "6", "6", "6", "4", "low_quality", "many_alleles", "aCTCTCTCTCTCTCTCTCTt")]

    def test_calls_of_a_merged_locus_reach_its_stack(self):
        with tempfile.TemporaryDirectory() as out:
            tandora = os.path.join(out, "tandora")
            shutil.copytree(os.path.join(tw.FIXTURE, "tandora"), tandora)
            with open(os.path.join(tandora, "Genotype.txt"), "w") as f:
                f.write("stack\tsamples\tallel1\tallele2\n2\tS1\t24\t24\n2\tS2\tUnscored\tUnscored\n"
                        "1\tS1\tUnscored\tUnscored\n1\tS2\t0\t0\n")
            with open(os.path.join(tandora, "Calls.tsv"), "w") as f:
                f.write("stack\tsample\tallele1\tallele2\treads1\treads2\tdepth\tquality\tcall\tflags\t"
                        "sequence1\tsequence2\n")
                for row in self.CALLS:
                    f.write("\t".join(row + (row[-1],)) + "\n")
            with open(os.path.join(tandora, "Loci.tsv"), "w") as f:
                f.write(f"stack\tstacks\tmotif\tleft_flank\tright_flank\treads\n2\t2,0\tAC\t{self.LEFT}\t"
                        f"{self.RIGHT}\t21\n1\t1\tCT\tA\tC\t8\n")
            with open(os.path.join(tandora, "seqStat.txt"), "w") as f:
                f.write("ID\tSEQ\tS1\tS2\t\n")
                for i, (region, s1, s2) in enumerate((
                        (self.X, 6, 9), (self.Y, 5, 0), ("AC" * 11 + "GC", 2, 0), ("AC" * 13, 9, 1))):
                    f.write(f"p{i}\tTT{self.LEFT}{region}{self.RIGHT}GG\t{s1}\t{s2}\t\n")
            registry = os.path.join(out, "alleles.tsv")
            subprocess.run([sys.executable, os.path.join(tw.SCRIPTS, "name_stacks.py"), "--model", "--registry",
                            registry, "--source", "fixture", "joint", tandora, out, "plate1",
                            os.path.join(tw.FIXTURE, "demux"), os.path.join(tw.FIXTURE, "samples.txt"),
                            os.path.join(tw.FIXTURE, "primers.txt")], check=True, stdout=subprocess.DEVNULL)
            rows = {(r["locus"], r["sample"]): r for r in tw.read_tsv(os.path.join(out, "genotypes.tsv"))}
            self.assertEqual([rows[("L1", "S1")][c] for c in ("allele1", "allele2", "stack", "status", "quality",
                                                                "flags", "sequence1", "sequence2", "allele1_name",
                                                                "allele2_name")],
                             ["24", "24", "0", "called", "31", "isoalleles", self.X, self.Y, "24", "24b"])
            # Not called: the quality and flags are shown, no sequence or name.
            self.assertEqual([rows[("L1", "S2")][c] for c in ("status", "quality", "flags", "sequence1",
                                                                "allele1_name")],
                             ["unscored", "17", "isoalleles", "NA", "NA"])
            self.assertEqual([rows[("L2", "S1")][c] for c in ("status", "quality", "flags")],
                             ["unscored", "4", "many_alleles"])
            self.assertEqual([rows[("L3", "S1")][c] for c in ("status", "quality")], ["no_reads", "NA"])
            self.assertEqual([(a["locus"], a["name"], a["sequence"], a["calls"]) for a in tw.read_tsv(registry)],
                             [("L1", "24", self.X, "1"), ("L1", "24b", self.Y, "1")])


def tw_model_columns():
    return ("quality", "flags", "sequence1", "sequence2", "allele1_name", "allele2_name")


if __name__ == "__main__":
    tw.BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main()

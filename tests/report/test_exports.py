"""The exports and the MultiQC files of the tiny folder against hand-written expected files, and
the failures on damaged tables."""
import os
import unittest

from report_fixture import EXPECTED, TinyOutCase, build_report, read


class ExportsTest(TinyOutCase, unittest.TestCase):
    def test_exports_match_expected_files(self):
        result = build_report(self.out, "--jobs", "1")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
        for name in ("genalex.csv", "structure.str", "genotypes_long.tsv"):
            with self.subTest(name):
                self.assertEqual(read(os.path.join(self.out, "exports", name)), read(os.path.join(EXPECTED, name)))

    def test_loci_and_samples_missing_from_genotypes_rows_are_missing_data(self):
        # A sample without a row for a locus is exported as missing, not left out.
        path = os.path.join(self.out, "genotypes.tsv")
        lines = read(path).splitlines(keepends=True)
        with open(path, "w") as f:
            f.writelines(l for l in lines if not l.startswith("L1\tS2\t"))
        self.assertEqual(build_report(self.out, "--jobs", "1").returncode, 0)
        structure = read(os.path.join(self.out, "exports", "structure.str")).splitlines()
        self.assertEqual([l for l in structure if l.startswith("S2\t")], ["S2\t-9\t-9\t40", "S2\t-9\t-9\t40"])
        genalex = read(os.path.join(self.out, "exports", "genalex.csv")).splitlines()
        self.assertIn("S2,all,0,0,0,0,40,40", genalex)


# (table, line to replace, replacement, words the message must hold)
DAMAGED = [
    ("genotypes.tsv", 0, "locus\tsample\tallele1\tallele2\tdepth\tstatus", "header"),
    ("genotypes.tsv", 1, "L1\tS1\t24\t26\t60\t1", "columns"),
    ("genotypes.tsv", 1, "L1\tS1\t24\t26\t60\t1\tcalled_maybe", "status"),
    ("genotypes.tsv", 1, "L1\tS1\tNA\t26\t60\t1\tcalled", "alleles"),
    ("genotypes.tsv", 1, "L1\tS1\t24\t26\tmany\t1\tcalled", "depth"),
    ("genotypes.tsv", 1, "L1\tS2\t24\t24\t45\t1\tcalled", "twice"),
    ("stacks.tsv", 1, "1\tL1\t1.5\t109\tAC\tGG\tTT\t", "share"),
    ("allele_counts.tsv", 2, "L1\tS1\t1\t-24\t28", "length"),
    ("demux_summary.tsv", 1, "r1\tS1\tL1\t6e1", "pairs"),
    ("truth/genotypes.tsv", 1, "L1\tS1\t24", "columns"),
]


class DamagedFolderTest(TinyOutCase, unittest.TestCase):
    def assertFailsCleanly(self, table, words):
        result = build_report(self.out, "--jobs", "1")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, "")
        self.assertIn(os.path.join(self.out, table), result.stderr)
        self.assertIn(words, result.stderr)
        # Nothing of the failed run is left: no report, no exports, no half-written files.
        for folder in ("", "exports", "multiqc"):
            path = os.path.join(self.out, folder)
            names = os.listdir(path) if os.path.isdir(path) else []
            self.assertFalse([n for n in names if n.endswith(".partial") or n == "report.html"], path)
        self.assertFalse(os.path.exists(os.path.join(self.out, "exports", "genalex.csv")))

    def test_damaged_tables_stop_with_the_file_named(self):
        for table, line, replacement, words in DAMAGED:
            with self.subTest(table=table, replacement=replacement):
                self.tearDown()
                self.setUp()
                path = os.path.join(self.out, table)
                lines = read(path).splitlines()
                lines[line] = replacement
                with open(path, "w") as f:
                    f.write("\n".join(lines) + "\n")
                self.assertFailsCleanly(table, words)

    def test_missing_tables_stop_with_the_file_named(self):
        for table in ("genotypes.tsv", "stacks.tsv", "allele_counts.tsv", "demux_summary.tsv"):
            with self.subTest(table=table):
                self.tearDown()
                self.setUp()
                os.remove(os.path.join(self.out, table))
                self.assertFailsCleanly(table, "No such file")

    def test_unwritable_output_is_a_failure(self):
        os.makedirs(os.path.join(self.out, "exports"))
        os.chmod(os.path.join(self.out, "exports"), 0o500)
        try:
            if os.access(os.path.join(self.out, "exports"), os.W_OK):
                self.skipTest("running with rights that ignore file modes")
            result = build_report(self.out, "--jobs", "1")
        finally:
            os.chmod(os.path.join(self.out, "exports"), 0o700)
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot write " + os.path.join(self.out, "exports", "genalex.csv"), result.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.out, "report.html")))


if __name__ == "__main__":
    unittest.main()

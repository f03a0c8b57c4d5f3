"""MultiQC over the tiny folder finds the custom content: its general statistics and the
demultiplexing table hold the folder's figures. Skipped, with exit status 77, only where multiqc
is not installed."""
import csv
import os
import shutil
import subprocess
import sys
import unittest

from report_fixture import EXPECTED, TinyOutCase, build_report


def read_table(path, strip_prefix=""):
    with open(path, newline="") as f:
        rows = list(csv.reader(f, delimiter="\t"))
    header = [c.split("-")[-1] if c.startswith(strip_prefix) and strip_prefix else c for c in rows[0]]
    # MultiQC writes counts as floats; compare values as numbers.
    return [header] + [[r[0]] + [float(v) for v in r[1:]] for r in rows[1:]]


class MultiqcTest(TinyOutCase, unittest.TestCase):
    def test_multiqc_shows_the_general_statistics_and_the_demultiplexing_table(self):
        multiqc = shutil.which("multiqc")
        self.assertEqual(build_report(self.out, "--jobs", "1").returncode, 0)
        report = os.path.join(self.tmp, "multiqc")
        result = subprocess.run([multiqc, "--no-ansi", "--quiet", "-o", report, self.out],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        data = os.path.join(report, "multiqc_data")
        self.assertEqual(read_table(os.path.join(data, "multiqc_general_stats.txt"), "ssr_genotyping"),
                         read_table(os.path.join(EXPECTED, "multiqc_general_stats.txt")))
        self.assertEqual(read_table(os.path.join(data, "multiqc_ssr_demultiplexing_table.txt")),
                         read_table(os.path.join(EXPECTED, "multiqc_demultiplexing.txt")))
        with open(os.path.join(report, "multiqc_report.html")) as f:
            html = f.read()
        for anchor in ('id="mqc-module-section-ssr_demultiplexing"', 'id="ssr_demultiplexing_table"',
                       'id="header_mqc-generalstats-ssr_genotyping-loci_called"'):
            self.assertTrue(anchor in html, f"{anchor} is not in the MultiQC report")


if __name__ == "__main__":
    if shutil.which("multiqc") is None:
        print("report multiqc test skipped: multiqc is not installed (apt-get install multiqc)")
        sys.exit(77)
    unittest.main()

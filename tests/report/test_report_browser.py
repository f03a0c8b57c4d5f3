"""The report of the tiny folder opened in headless Chromium: every section is there, the tables
hold the folder's figures, a click on a grid cell opens its locus with the histograms drawn, and
no script fails. A screenshot is saved with the test's output (REPORT_TEST_OUTPUT, or the
temporary folder). Skipped, with exit status 77, only where Chromium is not installed."""
import os
import sys
import tempfile
import unittest

from browser import Browser, find_chromium
from report_fixture import TinyOutCase, build_report, copy_tiny_out

TABLE_TEXT = """(selector) => [...document.querySelectorAll(selector + " tr")]
    .map(tr => [...tr.children].map(c => c.textContent.trim()))"""

GRID = """[...document.querySelectorAll("#grid tbody tr")].map(tr =>
    [...tr.querySelectorAll("td:not(.sample)")].map(td => td.className + " " + td.textContent.trim()))"""

# The hashchange and toggle events that start the unpacking come as tasks of their own: wait for them.
PLOTS = """(async (id) => {
    const details = document.getElementById(id);
    while (!details.unpackedPromise) await new Promise(r => setTimeout(r, 10));
    await details.unpackedPromise;
    const images = [...details.querySelectorAll("img")];
    await Promise.all(images.map(i => i.decode()));
    return [details.open, images.map(i => i.naturalWidth > 0)];
})"""


class ReportBrowserTest(TinyOutCase, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.browser = Browser(find_chromium())

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()

    def open_report(self, out):
        result = build_report(out, "--jobs", "2")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.browser.errors.clear()
        self.browser.open(os.path.join(out, "report.html"))

    def table(self, selector):
        return self.browser.evaluate(f"({TABLE_TEXT})({selector!r})")

    def test_sections_tables_and_plots(self):
        b = self.browser
        self.open_report(self.out)
        self.assertEqual(b.evaluate('[...document.querySelectorAll("body > section")].map(s => s.id)'),
                         ["summary", "grid-section", "loci", "concordance"])
        self.assertTrue(b.evaluate('document.querySelector("#sample-chart svg") !== null'))
        self.assertEqual(self.table("#run-table"), [
            ["run", "pairs", "locus and sample", "locus, no sample", "sample, no locus", "no locus or sample",
             "assigned"],
            ["r1", "475", "449", "7", "7", "12", "94.5 %"]])
        self.assertEqual(b.evaluate(GRID), [
            ["called 60", "called 52", "called 80"],
            ["called 45", "no_reads 0", "called discordant 66"],
            ["too_few_reads 4", "unscored 70", "called 58"]])
        self.assertEqual(self.table("#concordance-table"), [
            ["locus", "with reads", "called", "concordant", "discordant", "concordance", "call rate"],
            ["L1", "3", "2", "2", "0", "100.0 %", "66.7 %"],
            ["L2", "2", "1", "1", "0", "100.0 %", "50.0 %"],
            ["L3", "3", "3", "2", "1", "66.7 %", "100.0 %"],
            ["all loci", "8", "6", "5", "1", "83.3 %", "75.0 %"]])
        self.assertEqual(self.table("#locus2 table.alleles"), [
            ["allele (bases)", "copies", "frequency"], ["40", "3", "0.500"], ["44", "2", "0.333"],
            ["48", "1", "0.167"]])
        self.assertEqual(self.table("#unplaced"), [
            ["stack", "reads", "motif", "left flank", "right flank"], ["5", "9", "AT", "GGGCCCAA", "TTTAAACC"]])

        # Nothing is unpacked until asked; a click on S2 at L3 opens L3 and marks S2's histogram.
        self.assertEqual(b.evaluate('document.querySelectorAll("details[data-rendered]").length'), 0)
        b.evaluate('document.querySelector(\'#grid a[href="#c2-1"]\').click()')
        self.assertEqual(b.evaluate(f'({PLOTS})("locus2")'), [True, [True, True, True]])
        self.assertEqual(b.evaluate('[...document.querySelectorAll("figure.shown")].map(f => f.id)'), ["c2-1"])
        self.assertEqual(b.evaluate('document.querySelector("#c2-1 figcaption").textContent'),
                         "S2: called, 66 reads, alleles 40/40 (true 40/42)")
        # L2 has no histogram for S2, which had no reads there.
        b.evaluate('document.getElementById("locus1").open = true')
        self.assertEqual(b.evaluate(f'({PLOTS})("locus1")'), [True, [True, True]])
        self.assertEqual(b.evaluate('document.getElementById("locus1").dataset.rendered'), "2")
        b.evaluate('document.querySelector(\'#grid a[href="#c2-1"]\').click()')

        shots = os.environ.get("REPORT_TEST_OUTPUT") or tempfile.gettempdir()
        os.makedirs(shots, exist_ok=True)
        shot = os.path.join(shots, "report_browser_test.png")
        b.screenshot(shot)
        print(f"screenshot: {shot}")
        self.assertEqual(b.errors, [])

    def test_without_truth_there_is_no_concordance(self):
        out = copy_tiny_out(os.path.join(self.tmp, "no_truth"), truth=False)
        self.open_report(out)
        self.assertEqual(self.browser.evaluate('[...document.querySelectorAll("body > section")].map(s => s.id)'),
                         ["summary", "grid-section", "loci"])
        self.assertEqual(self.browser.evaluate(GRID)[1][2], "called 66")
        self.assertEqual(self.browser.errors, [])


if __name__ == "__main__":
    if find_chromium() is None:
        print("report browser test skipped: chromium is not installed (apt-get install chromium)")
        sys.exit(77)
    unittest.main()

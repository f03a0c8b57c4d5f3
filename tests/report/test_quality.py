"""The report of a folder with the model's calls: quality in the exports, the grid, the list of
calls to check, the histograms' axes and marks, allele names, and MultiQC's confident share.
The tiny folder's genotypes are given qualities, flags, sequences and names here."""
import base64
import csv
import gzip
import json
import os
import re
import sys
import time
import unittest

from report_fixture import TinyOutCase, build_report, read

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "report"))
import plots  # noqa: E402

MODEL = "\tquality\tflags\tsequence1\tsequence2\tallele1_name\tallele2_name"
# Per cell: quality, flags, names (the sequences follow from the names).
CELLS = {
    ("L1", "S1"): ("45", ".", "24", "26"),
    ("L1", "S2"): ("12", "low_depth", "24", "24"),          # below the threshold: left out of the exports
    ("L1", "S3"): ("3", "low_depth", None, None),
    ("L2", "S1"): ("99", "isoalleles", "30", "33b"),
    ("L2", "S3"): ("8", "many_alleles", None, None),
    ("L3", "S1"): ("27", "unexplained_peaks", "40", "44"),
    ("L3", "S2"): ("99", ".", "40", "40"),
    ("L3", "S3"): ("22", ".", "44", "48"),
}


def model_folder(out):
    path = os.path.join(out, "genotypes.tsv")
    lines = read(path).splitlines()
    rows = [lines[0] + MODEL]
    for line in lines[1:]:
        fields = line.split("\t")
        cell = CELLS.get((fields[0], fields[1]))
        if cell is None:
            rows.append(line + "\tNA" * 6)
            continue
        quality, flags, n1, n2 = cell
        sequences = [f"SEQ{n}" if n else "NA" for n in (n1, n2)]
        rows.append("\t".join([line, quality, flags, *sequences, n1 or "NA", n2 or "NA"]).replace("SEQ", "AC"))
    with open(path, "w") as f:
        f.write("\n".join(rows) + "\n")


def histograms(page, locus):
    packed = re.findall(r'class="packed-plots">(.*?)</script>', page, re.S)[locus]
    return json.loads(gzip.decompress(base64.b64decode(packed.strip())))


class QualityTest(TinyOutCase, unittest.TestCase):
    def setUp(self):
        super().setUp()
        model_folder(self.out)

    def build(self, *args):
        result = build_report(self.out, "--jobs", "1", *args)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_exports_leave_out_calls_below_min_quality(self):
        for threshold, left_out in (("20", {("L1", "S2")}), ("30", {("L1", "S2"), ("L3", "S1"), ("L3", "S3")}),
                                    ("0", set())):
            with self.subTest(min_quality=threshold):
                self.build("--min-quality", threshold)
                with open(os.path.join(self.out, "exports", "genotypes_long.tsv")) as f:
                    rows = list(csv.DictReader(f, delimiter="\t"))
                self.assertEqual(list(rows[0]), ["sample", "locus", "allele", "length", "depth", "status",
                                                 "quality", "name"])
                low = {(r["locus"], r["sample"]) for r in rows if r["status"] == "low_quality"}
                self.assertEqual(low, left_out)
                for r in rows:
                    if (r["locus"], r["sample"]) in left_out:
                        self.assertEqual((r["length"], r["name"]), ("NA", "NA"))
                    if (r["locus"], r["sample"]) in CELLS:
                        self.assertEqual(r["quality"], CELLS[(r["locus"], r["sample"])][0])
                structure = read(os.path.join(self.out, "exports", "structure.str")).splitlines()
                s3 = [l.split("\t") for l in structure if l.startswith("S3\t")]
                self.assertEqual(s3[0][3], "-9" if ("L3", "S3") in left_out else "44")
                genalex = read(os.path.join(self.out, "exports", "genalex.csv")).splitlines()
                s2 = next(l for l in genalex if l.startswith("S2,")).split(",")
                self.assertEqual(s2[2:4], ["0", "0"] if ("L1", "S2") in left_out else ["24", "24"])

    def test_exports_with_names_coded_as_numbers(self):
        self.build("--export-alleles", "names")
        codes = list(csv.DictReader(read(os.path.join(self.out, "exports", "allele_codes.tsv")).splitlines(),
                                    delimiter="\t"))
        table = {(c["locus"], c["name"]): (int(c["code"]), int(c["length"])) for c in codes}
        self.assertEqual(table, {("L1", "24"): (1, 24), ("L1", "26"): (2, 26), ("L2", "30"): (1, 30),
                                 ("L2", "33b"): (2, 33), ("L3", "40"): (1, 40), ("L3", "44"): (2, 44),
                                 ("L3", "48"): (3, 48)})
        structure = [l.split("\t") for l in read(os.path.join(self.out, "exports", "structure.str")).splitlines()]
        self.assertEqual(structure[1], ["S1", "1", "1", "1"])
        self.assertEqual(structure[2], ["S1", "2", "2", "2"])
        long_rows = csv.DictReader(read(os.path.join(self.out, "exports", "genotypes_long.tsv")).splitlines(),
                                   delimiter="\t")
        names = {(r["sample"], r["locus"], r["allele"]): r["name"] for r in long_rows}
        self.assertEqual(names[("S1", "L2", "2")], "33b")

    def test_a_call_without_names_is_missing_from_exports_by_name_and_said_so(self):
        path = os.path.join(self.out, "genotypes.tsv")
        lines = read(path).splitlines()
        with open(path, "w") as f:
            f.write("\n".join(l if not l.startswith("L3\tS2\t") else "\t".join(l.split("\t")[:9] + ["NA"] * 4)
                              for l in lines) + "\n")
        result = build_report(self.out, "--jobs", "1", "--export-alleles", "names")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("1 calls without allele names", result.stderr)
        structure = [l.split("\t") for l in read(os.path.join(self.out, "exports", "structure.str")).splitlines()]
        self.assertEqual([r[3] for r in structure if r[0] == "S2"], ["-9", "-9"])

    def test_page_lists_the_calls_to_check_and_shades_the_grid(self):
        self.build()
        page = read(os.path.join(self.out, "report.html"))
        table = re.search(r'<table id="checks-table">(.*?)</table>', page, re.S).group(1)
        rows = re.findall(r'<a href="#c(\d+)-(\d+)">(\w+)</a></td><td>(\w+)</td><td>([^<]*)</td>\s*'
                          r'<td>([^<]*)</td><td>([^<]*)</td>', table)
        # Flagged or below 20 first, by quality; then unflagged calls below 30.
        self.assertEqual([(r[2], r[3], r[5], r[6]) for r in rows],
                         [("S2", "L1", "12", "low depth"), ("S1", "L3", "27", "unexplained peaks"),
                          ("S1", "L2", "99", "isoalleles"), ("S3", "L3", "22", "")])
        self.assertEqual(rows[0][:2], ("0", "1"))  # the histogram of L1 (locus 0) for S2 (sample 1)
        self.assertIn('<figure id="c0-1">', page)
        self.assertEqual(rows[2][4], "30/33 (33b)")
        grid = re.search(r'<template id="grid-template">(.*?)</template>', page, re.S).group(1)
        cells = re.findall(r'<td class="([^"]*)"><a href="#c(\d+)-(\d+)"', grid)
        classes = {(int(l), int(s)): c for c, l, s in cells}
        self.assertEqual(classes[(0, 0)], "called q-high")
        self.assertEqual(classes[(0, 1)], "called q-low flagged")
        self.assertEqual(classes[(2, 2)], "called q-mid")
        self.assertEqual(classes[(1, 2)], "unscored")
        self.assertIn("33 (33b)", page)

    def test_histograms_have_repeat_unit_ticks_labels_and_quality(self):
        self.build()
        page = read(os.path.join(self.out, "report.html"))
        # L3 has an ATCC repeat: ticks at 4-base steps through its alleles, both axes labelled.
        svgs = histograms(page, 2)
        self.assertEqual(len(svgs), 3)
        for svg in svgs:
            self.assertIn("length (bases), ticks at 4-base repeat units", svg)
            self.assertIn(">reads<", svg)
        ticks = [int(t) for t in re.findall(r"<text[^>]*>(\d+)</text>", svgs[0]) if int(t) >= 30]
        self.assertTrue(ticks and all((t - 40) % 4 == 0 for t in ticks), ticks)
        self.assertIn("quality 27 unexplained_peaks", svgs[0])
        self.assertIn("quality 99", svgs[1])

    def test_a_call_to_check_opens_its_histogram(self):
        from browser import Browser, find_chromium
        chromium = find_chromium()
        if chromium is None:
            self.skipTest("chromium is not installed")
        self.build()
        with Browser(chromium) as browser:
            browser.open(os.path.join(self.out, "report.html"))
            browser.evaluate('document.querySelector("#checks-table a").click()')
            shown = None
            for _ in range(100):
                shown = browser.evaluate('(() => { const f = document.querySelector("figure.shown");'
                                         ' const i = f && f.querySelector("img");'
                                         ' return f && i.complete && i.naturalWidth ? f.id : null; })()')
                if shown:
                    break
                time.sleep(0.05)
            self.assertEqual(shown, "c0-1")  # S2 at L1, the first call to check
            self.assertEqual(browser.errors, [])

    def test_multiqc_confident_share(self):
        self.build()
        stats = json.loads(read(os.path.join(self.out, "multiqc", "ssr_general_stats_mqc.json")))
        # Of each sample's loci with reads, those called at quality 20 or more.
        self.assertEqual({s: stats["data"][s]["confident_share"] for s in ("S1", "S2", "S3")},
                         {"S1": 100.0, "S2": 50.0, "S3": round(100 / 3, 2)})
        self.assertIn("confident_share", [k for c in stats["pconfig"] for k in c])


def hand_bars(svg):
    """(colour, x0, y0, x1, y1) of the bars written by hand."""
    found = []
    for d, colour in re.findall(r'<path class="bars" d="([^"]*)" fill="([^"]*)"', svg):
        for x, y, w, top, _ in ([float(v) for v in re.findall(r"-?[\d.]+", r)] for r in re.findall(r"M[^z]*z", d)):
            found.append((colour, x, min(y, top), x + w, max(y, top)))
    return sorted(found)


def matplotlib_bars(svg):
    """(colour, x0, y0, x1, y1) of the bars of matplotlib's PolyCollections."""
    found = []
    for group in re.findall(r'<g id="PolyCollection_\d+">(.*?)</g>', svg, re.S):
        for d, colour in re.findall(r'<path d="([^"]*)"[^>]*style="fill: (#[0-9a-f]+)"', group):
            v = [float(t) for t in re.findall(r"-?[\d.]+", d)]
            xs, ys = v[0::2], v[1::2]
            found.append((colour, min(xs), min(ys), max(xs), max(ys)))
    return sorted(found)


class HistogramGeometryTest(unittest.TestCase):
    def test_bars_equal_matplotlibs_on_random_histograms(self):
        import random
        rnd = random.Random(5)
        for trial in range(40):
            unit = rnd.randint(1, 6)
            lengths = [unit * rnd.randint(3, 30) + rnd.choice((0, 0, 0, 1)) for _ in range(rnd.randint(1, 8))]
            h = plots.Histogram({n: rnd.randint(1, 500) for n in lengths},
                                {n: rnd.randint(1, 50) for n in lengths if rnd.random() < 0.3}, (), ())
            low, high = min(lengths), max(lengths)
            with self.subTest(trial=trial):
                svg = json.loads(gzip.decompress(base64.b64decode(plots.locus_histograms([h], unit))))[0]
                mine = hand_bars(svg)
                reference = matplotlib_bars(plots.reference_histogram(h, low, high, unit, low))
                self.assertEqual(len(mine), len(reference))
                # Hundredths of a point: a right edge adds two numbers rounded to two decimals.
                for a, b in zip(mine, reference):
                    self.assertEqual(a[0], b[0])
                    for p, q in zip(a[1:], b[1:]):
                        self.assertAlmostEqual(p, q, delta=0.011)

    """The bars written by hand stand where matplotlib's axes put the lengths and reads."""

    def test_bars_match_the_axes(self):
        h = plots.Histogram({20: 40, 22: 10}, {21: 5}, (20, 22), (), 50.0, ())
        svg = json.loads(gzip.decompress(base64.b64decode(plots.locus_histograms([h], 2))))[0]
        bars = re.findall(r'<path class="bars" d="([^"]*)" fill="([^"]*)"', svg)
        self.assertEqual([c for _, c in bars], [plots.CALLED_STACK, plots.OTHER_STACKS])
        rects = [[float(v) for v in re.findall(r"-?[\d.]+", r)] for r in re.findall(r"M[^z]*z", bars[0][0])]
        width, height = plots.FIGURE[0] * 72, plots.FIGURE[1] * 72
        x0, y0 = plots.AXES[0] * width, (1 - plots.AXES[1] - plots.AXES[3]) * height
        w, hh = plots.AXES[2] * width, plots.AXES[3] * height
        lo, hi = 20 - 1.5, 22 + 1.5
        for (x, bottom, width, top, _), (length, reads) in zip(rects, ((20, 40), (22, 10))):
            self.assertAlmostEqual(x + width / 2, x0 + (length - lo) / (hi - lo) * w, delta=0.02)
            self.assertAlmostEqual(bottom, y0 + hh, delta=0.02)
            self.assertAlmostEqual(bottom - top, reads / (40 * 1.25) * hh, delta=0.02)
        # The y ticks are round numbers of reads up to the axis top; the x ticks every unit (2).
        self.assertEqual(re.findall(r'class="ytick"[^>]*>(\d+)<', svg), ["0", "20", "40"])
        self.assertEqual(plots.repeat_ticks(20, 22, 2, 20), ([20, 22], 2))
        self.assertEqual(plots.repeat_ticks(10, 60, 2, 21), ([11, 21, 31, 41, 51], 10))


if __name__ == "__main__":
    unittest.main()

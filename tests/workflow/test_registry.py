#!/usr/bin/env python3
"""Tests of the allele registry (scripts/alleles.py) and of the workflow naming alleles from it.

    test_registry.py BUILD_DIR [unittest arguments, e.g. Naming]

Two plates share a registry: one simulated run of twelve samples, its pairs split in two, the
first plate holding samples 1 to 8 and the second samples 5 to 12, so that the second plate has
half its samples in common with the first and half new.
"""
import gzip
import multiprocessing
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import alleles  # noqa: E402

GENOTYPE = os.path.join(ROOT, "scripts", "genotype.sh")
BUILD = None
KEY = alleles.primer_key("ACGTACGT", "TTGGCCAA")


def read_tsv(path):
    with open(path) as f:
        header = f.readline().rstrip("\n").split("\t")
        return [dict(zip(header, line.rstrip("\n").split("\t"))) for line in f]


def called(length, sequence, reads=30, key=KEY, locus="L1"):
    return alleles.CalledAllele(locus, key, length, sequence, reads)


def name_in_process(arguments):
    path, counted, cells = arguments
    return alleles.name_calls(path, [[called(*a) for a in cell] for cell in cells], counted, counted)


class Naming(unittest.TestCase):
    """The naming function on hand-made calls."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="registry_")
        self.registry = os.path.join(self.folder, "alleles.tsv")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def name(self, cells, counted="counted.tsv", source="p1"):
        return alleles.name_calls(self.registry, cells, source, os.path.join(self.folder, counted), "2027-01-01")

    def test_isoalleles_get_two_names_and_known_sequences_keep_theirs(self):
        x, y, z = "AC" * 10, "AC" * 4 + "AT" + "AC" * 5, "AG" * 11
        names = self.name([[called(20, x), called(20, y, 12)], [called(20, x), called(22, z)]])
        self.assertEqual(names, [["20", "20b"], ["20", "22"]])
        # A later project: the same sequences keep their names, a third one of length 20 is new,
        # and a poorly read variant (3 reads) is not a new allele but the nearest known one.
        w = "AC" * 2 + "GG" + "AC" * 7
        near_x = "AC" * 9 + "AA"
        names = self.name([[called(20, y), called(20, w, 9)], [called(20, near_x, 3), called(22, z)]],
                          counted="counted2.tsv", source="p2")
        self.assertEqual(names, [["20b", "20c"], ["20", "22"]])
        rows = {r["name"]: r for r in read_tsv(self.registry)}
        self.assertEqual(sorted(rows), ["20", "20b", "20c", "22"])
        self.assertEqual((rows["20c"]["sequence"], rows["20c"]["first_seen"]), (w, "p2"))
        self.assertEqual({n: int(r["calls"]) for n, r in rows.items()}, {"20": 3, "20b": 2, "20c": 1, "22": 2})

    def test_renaming_again_replaces_the_folders_calls(self):
        cells = [[called(20, "AC" * 10), called(22, "AC" * 11)]]
        self.name(cells)
        self.name(cells)
        self.assertEqual([r["calls"] for r in read_tsv(self.registry)], ["1", "1"])

    def test_names_past_z_stay_unique(self):
        sequences = ["".join("ACGT"[(i >> (2 * b)) & 3] for b in range(10)) for i in range(30)]
        names = self.name([[called(10, s, 40 - i), called(10, s, 40 - i)] for i, s in enumerate(sequences)])
        flat = [n[0] for n in names]
        self.assertEqual(flat[:3] + flat[25:28], ["10", "10b", "10c", "10z", "10aa", "10ab"])
        self.assertEqual(len(set(flat)), 30)

    def test_broken_lines_name_the_file_and_line(self):
        good = "\t".join(alleles.HEADER) + "\n" + "\t".join(["L1", KEY, "20", "20", "AC" * 10, "p1", "2027", "1"])
        for name, line, words in (
                ("columns", "L1\t" + KEY + "\t22\t22\tACAC", "5 columns"),
                ("length", "\t".join(["L1", KEY, "22", "x22", "AC" * 11, "p1", "2027", "1"]), "length"),
                ("sequence", "\t".join(["L1", KEY, "22", "22", "AC-AC", "p1", "2027", "1"]), "DNA"),
                ("name twice", "\t".join(["L1", KEY, "20", "22", "AC" * 11, "p1", "2027", "1"]), "line 2"),
                ("sequence twice", "\t".join(["L1", KEY, "20x", "20", "AC" * 10, "p1", "2027", "1"]), "line 2")):
            with self.subTest(name):
                with open(self.registry, "w") as f:
                    f.write(good + "\n" + line + "\n")
                with self.assertRaises(alleles.RegistryError) as e:
                    self.name([[called(20, "AC" * 10), called(20, "AC" * 10)]])
                self.assertIn(f"{self.registry} line 3", str(e.exception))
                self.assertIn(words, str(e.exception))

    def test_concurrent_namings_lose_no_allele(self):
        # Eight processes name overlapping sets of sequences on one registry at once.
        work = []
        for p in range(8):
            cells = [[(20, "AC" * 5 + "ACGT"[(p + i) % 4] * 10), (22, "AG" * 6 + "ACGT"[i % 4] * 2 + "AG" * 4)]
                     for i in range(4)]
            work.append((self.registry, os.path.join(self.folder, f"counted{p}.tsv"), cells))
        with multiprocessing.get_context("fork").Pool(8) as pool:
            results = pool.map(name_in_process, work)
        rows = read_tsv(self.registry)
        expected = {s for _, _, cells in work for cell in cells for _, s in cell}
        self.assertEqual(sorted(r["sequence"] for r in rows), sorted(expected))
        self.assertEqual(len({r["name"] for r in rows}), len(rows))
        by_sequence = {r["sequence"]: r["name"] for r in rows}
        for (_, _, cells), names in zip(work, results):
            self.assertEqual(names, [[by_sequence[s] for _, s in cell] for cell in cells])
        self.assertEqual(sum(int(r["calls"]) for r in rows), 8 * 4 * 2)

    def test_merge_with_a_clash(self):
        def registry(path, rows):
            with open(path, "w") as f:
                f.write("\t".join(alleles.HEADER) + "\n")
                for name, seq, date in rows:
                    f.write("\t".join(["L1", KEY, name, str(len(seq)), seq, "lab", date, "2"]) + "\n")
        x, y, z, w = "AC" * 10, "AC" * 11, "AT" + "AC" * 9, "AC" * 12
        a, b, out = (os.path.join(self.folder, n) for n in ("a.tsv", "b.tsv", "merged.tsv"))
        registry(a, [("20", x, "2026-01-01"), ("22", y, "2026-01-01"), ("20c", "GG" * 10, "2026-02-01")])
        # B: 20 is another sequence (a clash), B's 22b is A's 22, 24 is new to A.
        registry(b, [("20", z, "2025-06-01"), ("22b", y, "2025-01-01"), ("24", w, "2026-03-01")])
        result = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "alleles.py"), "merge", a, b, out],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        merged = {r["sequence"]: r for r in read_tsv(out)}
        self.assertEqual({s: r["name"] for s, r in merged.items()},
                         {x: "20", y: "22", "GG" * 10: "20c", z: "20b", w: "24"})
        self.assertEqual((merged[y]["calls"], merged[y]["first_date"]), ("4", "2025-01-01"))
        renamed = read_tsv(os.path.join(self.folder, "merged.renamed.tsv"))
        self.assertEqual(sorted((r["old_name"], r["new_name"], r["sequence"]) for r in renamed),
                         [("20", "20b", z), ("22b", "22", y)])


def fastq_records(path):
    with open(path) as f:
        lines = f.readlines()
    return [lines[i:i + 4] for i in range(0, len(lines), 4)]


def project(folder, name, reads, samples, registry, extra=""):
    path = os.path.join(folder, name + ".yaml")
    with open(path, "w") as f:
        f.write(f"""runs:
  {name}:
    r1: {reads}_R1.fastq.gz
    r2: {reads}_R2.fastq.gz
    forward_index: sim/forward_index.txt
    reverse_index: sim/reverse_index.txt
    samples: {samples}
    primers: sim/primers.txt
    sortaplex: {{similarity: 0.85, gap: 1, threads: 2}}
tandora: {{mode: joint, threads: 2}}
allele_registry: {registry}
{extra}""")
    return path


def genotype(config, out):
    return subprocess.run([GENOTYPE, "--config", config, "--cores", "2", "--bin", BUILD, "--out", out],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


class Plates(unittest.TestCase):
    """Two plates named from one registry by the workflow."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="registry plates_")
        sim = os.path.join(cls.folder, "sim")
        subprocess.run([os.path.join(BUILD, "simulator", "ampsim"), "-o", sim, "-s", "21", "-n", "12000", "-l", "3",
                        "-f", "3", "-r", "4", "-L", "200"], check=True, stdout=subprocess.DEVNULL)
        for mate in ("R1", "R2"):
            records = fastq_records(os.path.join(sim, mate + ".fastq"))
            for plate, part in (("a", records[0::2]), ("b", records[1::2])):
                with gzip.open(os.path.join(cls.folder, f"{plate}_{mate}.fastq.gz"), "wt") as f:
                    f.writelines(line for record in part for line in record)
        with open(os.path.join(sim, "samples.txt")) as f:
            samples = f.read().splitlines()
        for plate, part in (("a", samples[0:8]), ("b", samples[4:12])):
            with open(os.path.join(cls.folder, f"samples_{plate}.txt"), "w") as f:
                f.write("\n".join(part) + "\n")
        cls.shared = [line.split()[0] for line in samples[4:8]]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def run_ok(self, config, out):
        result = genotype(config, out)
        self.assertEqual(result.returncode, 0, result.stdout[-3000:] + result.stderr[-3000:])

    def test_second_plate_names_shared_alleles_identically(self):
        registry = os.path.join(self.folder, "shared alleles.tsv")
        self.run_ok(project(self.folder, "plate1", "a", "samples_a.txt", registry), os.path.join(self.folder, "o1"))
        first = {(r["locus"], r["sequence"]): r for r in read_tsv(registry)}
        self.assertTrue(first)
        genotypes1 = read_tsv(os.path.join(self.folder, "o1", "genotypes.tsv"))
        self.run_ok(project(self.folder, "plate2", "b", "samples_b.txt", registry), os.path.join(self.folder, "o2"))
        second = {(r["locus"], r["sequence"]): r for r in read_tsv(registry)}
        genotypes2 = read_tsv(os.path.join(self.folder, "o2", "genotypes.tsv"))
        # Names never change; only sequences new to the registry are added, first seen on plate 2.
        for key, row in first.items():
            self.assertEqual(second[key]["name"], row["name"])
        added = set(second) - set(first)
        self.assertTrue(all(second[k]["first_seen"] == "plate2:plate2" for k in added))
        seen2 = {(g["locus"], g[f"sequence{i}"]) for g in genotypes2 if g["status"] == "called" for i in (1, 2)}
        self.assertEqual(added, seen2 - set(first))
        # The shared samples' alleles: the same sequence has the same name on both plates.
        names = {}
        compared = 0
        for g in genotypes1 + genotypes2:
            if g["status"] != "called" or g["sample"] not in self.shared:
                continue
            for i in (1, 2):
                key = (g["locus"], g[f"sequence{i}"])
                compared += key in names
                self.assertEqual(names.setdefault(key, g[f"allele{i}_name"]), g[f"allele{i}_name"], key)
                self.assertEqual(g[f"allele{i}_name"], second[key]["name"])
        self.assertGreater(compared, 8)
        # Every called allele's name starts with its length; the counted calls add up.
        for g in genotypes2:
            if g["status"] == "called":
                self.assertTrue(g["allele1_name"].startswith(g["allele1"]), g)
        calls = sum(len({g["allele1_name"], g["allele2_name"]}) for g in genotypes1 + genotypes2
                    if g["status"] == "called")
        self.assertEqual(sum(int(r["calls"]) for r in second.values()), calls)

    def test_broken_registry_stops_the_run_with_its_line(self):
        registry = os.path.join(self.folder, "broken.tsv")
        with open(registry, "w") as f:
            f.write("\t".join(alleles.HEADER) + "\n" + "\t".join(["SSR01", KEY, "20", "20", "AC" * 10, "x", "d", "1"])
                    + "\n" + "SSR01\t" + KEY + "\t22\tAC\n")
        out = os.path.join(self.folder, "broken_out")
        result = genotype(project(self.folder, "plate1b", "a", "samples_a.txt", registry), out)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(f"allele registry {registry} line 3", result.stdout + result.stderr)
        self.assertFalse(os.path.exists(os.path.join(out, "genotypes.tsv")))
        with open(registry) as f:
            self.assertEqual(len(f.readlines()), 3)  # left as it was


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main()

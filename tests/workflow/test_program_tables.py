#!/usr/bin/env python3
"""The readers of the programs' tables (workflow/scripts/program_tables.py): good tables give
their typed rows, plain or gzip alike; a damaged table stops with a message naming the file and
the line. Also the rule matching Tandora's stacks to simulated loci (stack_loci.py) and the truth
in amplicon lengths.

    test_program_tables.py [unittest arguments]
"""
import gzip
import os
import shutil
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "workflow", "scripts"))
import program_tables as pt  # noqa: E402
from locus_reads import AnchorRegion, count_regions  # noqa: E402
from run_tandora import MODEL_TABLES, TABLES, write_empty_tables  # noqa: E402
from stack_loci import match_stacks  # noqa: E402


def tsv(*rows):
    return "".join("\t".join(str(v) for v in row) + "\n" for row in rows)


DEPTH = tsv(pt.DEPTH_COLUMNS + ("S1", "S2"), (1, "ACG(AC)TTG", 10, 5, 3, 2), (1, "ACG(AC)TTG", 12, 4, 4, 0),
            (2, "GGA(AAG)CC", 9, 1, 0, 1))
GENOTYPES = tsv(("stack", "samples", "allel1", "allele2"), (1, "S1", 10, 12), (1, "S2", 0, 0),
                (2, "S1", "Unscored", "Unscored"))
LOCI_NAMED = pt.LOCI_COLUMNS + pt.LOCI_NAMING
LOCUS_MODEL = ("0.02", "0.00", "0.00", "0.01", "0.5", "32.0")  # minus_one .. concentration
CALLS = tsv(pt.CALLS_COLUMNS + ("locus",), (0, "S1", 130, 134, 20, 18, 38, 60, "called", "isoalleles,low_depth",
                                            "acAGAGtt", "acAGAGAGtt", "L1"))
# Loci.tsv as the naming step takes it: the columns up to reads, then any (here a hand-made table's).
LOCI_READ = tsv(pt.LOCI_COLUMNS[:7] + ("locus", "product"), (0, "0,2", "AC", "ACG", "TTG", 29, "0.1", "L1", "locus"),
                (7, "7", "AG", "AGA", "AGT", 9, "0.1", "L1.2", "second_product_of:L1"))
LENGTHS = tsv(pt.LENGTH_COLUMNS, (0, "L1", "S1", 130, 17), (3, ".", "S2", 96, 4))
ORIGINS = tsv(pt.ORIGIN_COLUMNS, (0, "L1", 18), (0, "L 2", 1)) + "\n" + tsv((2, "L1", 2))
SUMMARY = ("@p1\tF1\tR1\tS1\tL1\n@p2\t\t\t\tL2\n"
           "total PE reads:2\tsample assigned:1\tforward index assigned:1\treverse index assigned:1 locus assigned:2\n"
           "@p3\t\t\t\t\n")
TRUTH_LOCI = tsv(pt.TRUTH_LOCUS_COLUMNS + ("structure",),
                 ("L1", "AC", "AC", "ACGTACGTAC", "CCGGAATTCG", "GGCATTCAGC", "TTAGCCGATA", "20,24", "0.5,0.5",
                  "0.1", "simple"),
                 ("L2", "AAG", "AAG", "TTTTGGGGCC", "AACCTTGGAA", "ATATCGCGAT", "GCGCTATACC", "21", "1.0", "0.1",
                  "simple"))
TRUTH_GENOTYPES = tsv(("locus", "sample", "allele1", "allele2", "pairs"), ("L1", "S1", 20, 24, 40),
                      ("L2", "S1", 21, 21, 0))
PAIRS = tsv(("pair", "locus", "sample", "orientation", "kind", "repeat_bases", "forward_index_edits",
             "reverse_index_edits", "forward_primer_edits", "reverse_primer_edits"),
            ("p1", "L1", "S1", "FR", "ssr", 20, 0, 1, 0, 0), ("p2", "", "", "RF", "dimer", 0, 2, 0, 0, 0))

# (reader, what its rows are for the tables above)
GOOD = [
    (pt.read_depth, DEPTH, lambda d: (d.samples, d.rows[1], d.stack_flanks()),
     (("S1", "S2"), pt.DepthRow("1", "ACG", "AC", "TTG", 12, 4, (4, 0)),
      {"1": ("ACG", "TTG", 9), "2": ("GGA", "CC", 1)})),
    (pt.read_stack_calls, GENOTYPES, lambda rows: [(c.made, c.too_few_reads, c.unscored, c.texts()) for c in rows],
     [(True, False, False, ("10", "12")), (False, True, False, ("0", "0")),
      (False, False, True, ("Unscored", "Unscored"))]),
    (pt.read_model_calls, CALLS, lambda rows: rows,
     [pt.ModelCall("0", "S1", 130, 134, 20, 18, 38, 60, "called", ("isoalleles", "low_depth"), "acAGAGtt",
                   "acAGAGAGtt", "L1")]),
    # Loci.tsv as Tandora writes it without the naming columns, and with them.
    (pt.read_model_loci, tsv(pt.LOCI_COLUMNS, (3, "3,5", "AC", "ACG", "TTG", 40) + LOCUS_MODEL), lambda rows: rows,
     [pt.ModelLocus("3", ("3", "5"), "AC", "ACG", "TTG", 40)]),
    (pt.read_model_loci,
     tsv(LOCI_NAMED, (3, "3", "AC", "ACG", "TTG", 40) + LOCUS_MODEL
         + (2, "0.1", "L1.2", "second_product_of:L1", 0, 0, 0, "primers")),
     lambda rows: [(r.locus, r.product) for r in rows], [("L1.2", "second_product_of:L1")]),
    # The naming step's reading: the naming columns where they are, measured between the primers
    # where a named locus's table has no measured_between.
    (lambda path: pt.read_model_loci(path, columns_read=True), LOCI_READ,
     lambda rows: [(r.stacks, r.reads, r.locus, r.product, r.measured_between, r.line) for r in rows],
     [(("0", "2"), 29, "L1", "locus", "primers", 2), (("7",), 9, "L1.2", "second_product_of:L1", "primers", 3)]),
    (pt.read_model_calls, CALLS, lambda rows: [r.regions() for r in rows], [("AGAG", "AGAGAG")]),
    (pt.read_lengths, LENGTHS, lambda rows: [(r, r.line) for r in rows],
     [(pt.LengthRow("0", "L1", "S1", 130, 17), 2), (pt.LengthRow("3", None, "S2", 96, 4), 3)]),
    # The lines of the rows, a blank one skipped, for the callers' messages.
    (pt.read_origins, ORIGINS, lambda rows: [(r, r.line) for r in rows],
     [(pt.OriginRow("0", "L1", 18), 2), (pt.OriginRow("0", "L 2", 1), 3), (pt.OriginRow("2", "L1", 2), 5)]),
    (pt.assigned_pairs, SUMMARY, lambda rows: [(p.name, p.sample, p.locus) for p in rows],
     [("p1", "S1", "L1"), ("p2", "", "L2"), ("p3", "", "")]),
    (pt.read_truth_loci, TRUTH_LOCI, lambda rows: [(l.locus, l.amplicon_extra, l.amplicon_lengths()) for l in rows],
     [("L1", 40, "60,64"), ("L2", 40, "61")]),
    (pt.read_truth_genotypes, TRUTH_GENOTYPES, lambda rows: rows,
     [pt.TrueGenotype("L1", "S1", 20, 24, 40), pt.TrueGenotype("L2", "S1", 21, 21, 0)]),
    (pt.true_pairs, PAIRS, lambda rows: [tuple(p) for p in rows],
     [("p1", "L1", "S1", "ssr", 0, 1), ("p2", "", "", "dimer", 2, 0)]),
]

# (reader, table text, line named in the message or None, words the message must hold)
DAMAGED = [
    (pt.read_depth, "", None, "empty, expected the header stack_id | motif | Repeats | total_counts"),
    (pt.read_depth, DEPTH.replace("Repeats", "repeats"), None, "header is stack_id | motif | repeats"),
    (pt.read_depth, DEPTH.replace("\t2\n", "\n", 1), 2, "5 columns, expected 6"),
    (pt.read_depth, DEPTH.replace("ACG(AC)TTG\t12", "ACGACTTG\t12"), 3, "not left_flank(motif)right_flank"),
    (pt.read_depth, DEPTH.replace("\t12\t", "\t1e2\t"), 3, "Repeats is '1e2', not a count"),
    (pt.read_stack_calls, GENOTYPES.replace("Unscored\tUnscored", "Unscored\t14"), 4, "Unscored on one side"),
    (pt.read_stack_calls, GENOTYPES.replace("\t12\n", "\t-12\n"), 2, "allele2 is '-12', not a count"),
    (pt.read_stack_calls, GENOTYPES.replace("\t0\t0\n", "\t0\t0\t0\n"), 3, "5 columns, expected 4"),
    (pt.read_model_calls, CALLS.replace("\t60\t", "\tsixty\t"), 2, "quality is 'sixty'"),
    (pt.read_model_calls, CALLS.replace("\tL1\n", "\n"), 2, "12 columns, expected 13"),
    (pt.read_model_loci, tsv(pt.LOCI_COLUMNS, (3, "", "AC", "ACG", "TTG", 40) + LOCUS_MODEL), 2, "no stacks"),
    (pt.read_model_loci, tsv(pt.LOCI_COLUMNS[:6]), None, "header is stack | stacks"),
    (lambda path: pt.read_model_loci(path, columns_read=True), tsv(pt.LOCI_COLUMNS[:5] + ("locus",)), None,
     "header is stack | stacks | motif | left_flank | right_flank | locus, expected stack | stacks"),
    (pt.read_model_loci, LOCI_READ, None, "header is stack | stacks"),  # the naming reading only
    (pt.read_lengths, LENGTHS.replace("\t96\t", "\t96.5\t"), 3, "length is '96.5', not a count"),
    (pt.read_lengths, LENGTHS.replace("\t17\n", "\n"), 2, "4 columns, expected 5"),
    # An origins table may have any name: its rows' messages say what it is.
    (pt.read_origins, ORIGINS.replace("\t18\n", "\tmany\n"), 2,
     "not an origins table row: reads is 'many', not a count"),
    (pt.read_origins, ORIGINS.replace("\t1\n", "\t1\tL1\n"), 3, "not an origins table row: 4 columns, expected 3"),
    (pt.assigned_pairs, SUMMARY.replace("\tS1\tL1", "\tS1"), 1, "4 columns, expected 5"),
    (pt.read_truth_loci, TRUTH_LOCI.replace("20,24", "20,2x"), 2, "allele_bases is '2x'"),
    (pt.read_truth_genotypes, TRUTH_GENOTYPES.replace("\t40\n", "\t\n"), 2, "pairs is ''"),
    (pt.true_pairs, PAIRS.replace("ssr\t20\t0\t1", "ssr\t20\t0\tone"), 2, "reverse_index_edits is 'one'"),
]


class Readers(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="program_tables_")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def write(self, name, text, packed=False):
        path = os.path.join(self.folder, name)
        with (gzip.open if packed else open)(path, "wt") as f:
            f.write(text)
        return path

    def test_good_tables_give_their_rows_plain_or_gzip(self):
        for reader, text, rows_of, expected in GOOD:
            for packed in (False, True):
                with self.subTest(reader=reader.__name__, gzip=packed):
                    # A gzip table is known by its content, whatever its name.
                    path = self.write("table.txt", text.replace("\n", "\r\n") if packed else text, packed)
                    self.assertEqual(rows_of(reader(path) if reader is not pt.true_pairs
                                             else list(reader(path))), expected)

    def test_damaged_tables_stop_naming_file_and_line(self):
        for reader, text, line, words in DAMAGED:
            with self.subTest(reader=reader.__name__, words=words):
                path = self.write("table.txt", text)
                with self.assertRaises(pt.TableError) as caught:
                    list(reader(path))
                where = f"{path} line {line}: " if line else f"{path}: "
                self.assertIn(where, str(caught.exception))
                self.assertIn(words, str(caught.exception))

    def test_unreadable_files_are_named(self):
        with open(self.write("cut.tsv.gz", TRUTH_GENOTYPES, packed=True), "rb") as f:
            cut = f.read()
        cases = [("missing.tsv", None, "No such file"),
                 ("cut.tsv.gz", cut[:len(cut) - 12], "cannot read"),
                 ("latin.tsv", "locus\tsample\tallele1\tallele2\nL\xe9\tS1\t1\t2\n".encode("latin-1"), "cannot read")]
        for name, data, words in cases:
            with self.subTest(name):
                path = os.path.join(self.folder, name)
                if data is not None:
                    with open(path, "wb") as f:
                        f.write(data)
                with self.assertRaises(pt.TableError) as caught:
                    pt.read_truth_genotypes(path)
                self.assertIn(f"cannot read {path}", str(caught.exception))
                self.assertIn(words, str(caught.exception))

    def test_empty_tandora_tables_are_read_as_tables_without_rows(self):
        # A Tandora run without stacks: run_tandora.py writes each table's header alone.
        write_empty_tables(self.folder, ["S1", "S 2"], TABLES + MODEL_TABLES)
        depth = pt.read_depth(os.path.join(self.folder, "Depth.txt"))
        self.assertEqual((depth.samples, depth.rows), (("S1", "S 2"), []))
        for name, reader in (("Genotype.txt", pt.read_stack_calls), ("origins.tsv", pt.read_origins),
                             ("Calls.tsv", pt.read_model_calls), ("Loci.tsv", pt.read_model_loci),
                             ("Lengths.tsv", pt.read_lengths)):
            with self.subTest(name):
                self.assertEqual(reader(os.path.join(self.folder, name)), [])
        wanted = [("0", "S 2")]
        self.assertEqual(count_regions(os.path.join(self.folder, "seqStat.txt"), wanted, {"0": AnchorRegion("A", "C")}),
                         {})

    def test_truth_in_amplicon_lengths(self):
        os.makedirs(os.path.join(self.folder, "truth"))
        loci = pt.read_truth_loci(self.write("truth/loci.tsv", TRUTH_LOCI))
        self.write("truth/genotypes.tsv", TRUTH_GENOTYPES)
        # Without the details: each region length with the primers and flanks around it.
        amplicons = pt.truth_amplicon_genotypes(self.folder, loci)
        self.assertEqual([(g.locus, g.allele1, g.allele2, g.pairs) for g in amplicons],
                         [("L1", 60, 64, 40), ("L2", 61, 61, 0)])
        # With them, the simulator's own amplicon lengths, in ascending order.
        self.write("truth/genotype_details.tsv", tsv(
            ("locus", "sample", "allele1", "allele2", "pairs", "amplicon1", "amplicon2", "pairs1", "pairs2"),
            ("L1", "S1", 20, 24, 40, 66, 59, 20, 20)))
        self.assertEqual([(g.locus, g.allele1, g.allele2) for g in pt.truth_amplicon_genotypes(self.folder, loci)],
                         [("L1", 59, 66)])


class StackLoci(unittest.TestCase):
    """L1's outer left is ACGTACGTAC+GGCATTCAGC, its outer right TTAGCCGATA+CGAATTCCGG."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="stack_loci_")
        path = os.path.join(self.folder, "loci.tsv")
        with open(path, "w") as f:
            f.write(TRUTH_LOCI)
        self.loci = pt.read_truth_loci(path)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def write(self, name, text):
        with open(os.path.join(self.folder, name), "w") as f:
            f.write(text)

    def test_stacks_are_matched_by_their_flanks(self):
        self.write("Depth.txt", tsv(
            pt.DEPTH_COLUMNS + ("S1",),
            (2, "ACGGCATTCAGC(AC)TTAGCCGATACG", 20, 30, 30),   # L1's own flanks
            # One base off towards the primers on both sides, and an error: L1 too, less deep.
            (1, "TACGGCATTCAG(AC)TAGCCGATTCGA", 20, 5, 5), (1, "TACGGCATTCAG(AC)TAGCCGATTCGA", 22, 4, 4),
            (3, "CCCCCCCCCCCC(AC)GGGGGGGGGGGG", 20, 50, 50),   # no locus
            (4, "ATATCGCGAT(AAG)GCGCTATACC", 21, 8, 8)))
        matched = match_stacks(self.folder, self.loci)
        self.assertEqual((matched.locus_of, matched.main_stack, matched.amplicon_loci),
                         ({"2": "L1", "1": "L1", "4": "L2"}, {"L1": "2", "L2": "4"}, set()))

    def test_loci_named_by_the_primer_table(self):
        named = (2, "0.1", "L1", "locus", 0, 0, 0)
        rows = [(0, "0,1", "AC", "ACG", "TTG", 40) + LOCUS_MODEL + named + ("primers",),
                (5, "5", "AC", "ACG", "TTG", 9) + LOCUS_MODEL + (2, "0.1", "L1.2", "second_product_of:L1", 0, 0, 0,
                                                                 "primers"),
                (7, "7", "AC", "GGCATTCAGC", "TTAGCCGATA", 90) + LOCUS_MODEL + (2, "0.1", ".", ".", 0, 0, 0, "anchors")]
        self.write("Loci.tsv", tsv(LOCI_NAMED, *rows))
        matched = match_stacks(self.folder, self.loci)
        # The named rows decide, even where an unnamed stack has the locus's flanks.
        self.assertEqual((matched.locus_of, matched.main_stack, matched.amplicon_loci),
                         ({"0": "L1", "5": "L1"}, {"L1": "0"}, {"L1"}))
        # A locus whose reads end before the reverse primer is measured between anchors (region
        # lengths), as are tables written before that column (named loci: between the primers).
        self.write("Loci.tsv", tsv(LOCI_NAMED, (0, "0", "AC", "ACG", "TTG", 40) + LOCUS_MODEL + named + ("anchors",)))
        self.assertEqual(match_stacks(self.folder, self.loci).amplicon_loci, set())
        self.write("Loci.tsv", tsv(LOCI_NAMED[:-1], (0, "0", "AC", "ACG", "TTG", 40) + LOCUS_MODEL + named))
        self.assertEqual(match_stacks(self.folder, self.loci).amplicon_loci, {"L1"})


if __name__ == "__main__":
    unittest.main()

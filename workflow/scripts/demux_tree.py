"""Sortaplex's output trees as the workflow's steps read them: the runs are given on the command
line as RUN DEMUX_DIR SAMPLE_TABLE PRIMER_TABLE quadruples, and each sample's reads are its
DEMUX_DIR/<locus>/<sample>.R1.fastq[.gz] files, taken run by run in the project's order and
within a run in its primer table's order (the order in which pooling joins them)."""
import os

from tables import triples, unique

SUFFIXES = (".R1.fastq", ".R1.fastq.gz")


class Run:
    def __init__(self, name, demux, sample_table, primer_table):
        self.name = name
        self.demux = demux
        self.primers = triples(primer_table)
        self.samples = unique(s for s, _, _ in triples(sample_table))
        self.loci = unique(l for l, _, _ in self.primers)
        self._files = {}

    def files_of(self, locus):
        """The names of the locus folder's files with reads. Sortaplex creates a file with
        its first read, so an empty file is a sample without reads there (as is a missing one)."""
        if locus not in self._files:
            folder = os.path.join(self.demux, locus)
            try:
                with os.scandir(folder) as entries:
                    self._files[locus] = {e.name for e in entries if e.is_file() and e.stat().st_size > 0}
            except FileNotFoundError:
                self._files[locus] = set()
        return self._files[locus]


def read_runs(args):
    """The runs of a list of quadruples; a malformed list is a usage error (None)."""
    if not args or len(args) % 4:
        return None
    return [Run(*args[i:i + 4]) for i in range(0, len(args), 4)]


def samples_of(runs):
    return unique(s for run in runs for s in run.samples)


def loci_of(runs):
    return unique(l for run in runs for l in run.loci)


def sample_files(runs, locus=None):
    """(sample, run, locus, file name) of every file with reads, samples in order, each sample's
    files in the order of its runs and their loci; with locus, that locus's files only."""
    files = []
    for sample in samples_of(runs):
        for run in runs:
            if sample not in run.samples:
                continue
            for each in run.loci if locus is None else [l for l in run.loci if l == locus]:
                present = run.files_of(each)
                for suffix in SUFFIXES:
                    if sample + suffix in present:
                        files.append((sample, run, each, sample + suffix))
    return files

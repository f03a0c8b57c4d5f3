#!/usr/bin/env python3
"""Builds the report of a pipeline output folder.

    build_report.py OUT [--jobs N]

Reads OUT/genotypes.tsv, OUT/stacks.tsv, OUT/allele_counts.tsv, OUT/demux_summary.tsv and, when
present, OUT/truth/genotypes.tsv, and writes:

    OUT/report.html                          the report, one self-contained page
    OUT/multiqc/ssr_general_stats_mqc.json   MultiQC general statistics per sample
    OUT/multiqc/ssr_demultiplexing_mqc.tsv   MultiQC table of pairs per sample and locus
    OUT/multiqc/ssr_input_records_mqc.tsv    MultiQC table of damaged and unmated records per input
    OUT/exports/genalex.csv                  genotypes for GenAlEx
    OUT/exports/structure.str                genotypes for STRUCTURE
    OUT/exports/genotypes_long.tsv           one row per sample, locus and allele
    OUT/exports/allele_codes.tsv             with --export-alleles names: each name's number

--jobs sets the processes that draw the histograms (default: all cores); --min-quality the least
quality of an exported call (default 20); --export-alleles lengths (the default) or names (the
registry's names, coded as numbers where the format needs numbers). Every file is written
under a temporary name and renamed only when all of them are complete; on any failure a message
naming the file goes to standard error, the status is 1 and no file of this run is left behind.
"""
import os
import sys


def _import_or_reexec():
    """The plots and the page need matplotlib and Jinja2 from Debian's python3 packages. A python3
    earlier on PATH (a virtual environment, pyenv) may lack them: run again with the system's."""
    try:
        import jinja2  # noqa: F401
        import matplotlib  # noqa: F401
    except ImportError as e:
        system = "/usr/bin/python3"
        if os.path.realpath(sys.executable) != os.path.realpath(system) and os.access(system, os.X_OK):
            os.execv(system, [system, *sys.argv])
        sys.exit(f"build_report: {e}; install python3-matplotlib and python3-jinja2")


_import_or_reexec()
# The table readers are shared with the workflow's steps, beside which they live.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "workflow", "scripts"))

import argparse  # noqa: E402
import contextlib  # noqa: E402

import exports  # noqa: E402
import multiqc_content  # noqa: E402
import page  # noqa: E402
from out_folder import FolderError, read_out_folder  # noqa: E402


class Staging:
    """Files written under OUTPUT.partial names, renamed into place together by commit()."""

    def __init__(self):
        self.files = []

    def path(self, final):
        os.makedirs(os.path.dirname(final), exist_ok=True)
        partial = final + ".partial"
        self.files.append((partial, final))
        return partial

    def commit(self):
        for partial, final in self.files:
            os.replace(partial, final)
        self.files = []

    def discard(self):
        for partial, _ in self.files:
            with contextlib.suppress(FileNotFoundError):
                os.remove(partial)


def build(out, jobs, min_quality=20, export_alleles="lengths"):
    folder = read_out_folder(out, min_quality, export_alleles)
    staging = Staging()
    writers = [("exports/genalex.csv", exports.write_genalex),
               ("exports/structure.str", exports.write_structure),
               ("exports/genotypes_long.tsv", exports.write_long),
               ("multiqc/ssr_general_stats_mqc.json", multiqc_content.write_general_stats),
               ("multiqc/ssr_demultiplexing_mqc.tsv", multiqc_content.write_demultiplexing),
               ("multiqc/ssr_input_records_mqc.tsv", multiqc_content.write_input_records)]
    if export_alleles == "names":
        writers.append(("exports/allele_codes.tsv", exports.write_codes))
        unnamed = exports.unnamed_calls(folder)
        if unnamed:
            print(f"build_report: {unnamed} calls without allele names (no sequence, or the ratio rules) are "
                  "missing from the exports by name", file=sys.stderr)
    try:
        for name, write in writers:
            target = os.path.join(out, name)
            try:
                write(folder, staging.path(target))
            except OSError as e:
                raise FolderError(f"cannot write {target}: {e.strerror or e}") from e
        html = page.render(page.build_page(folder, jobs))
        target = os.path.join(out, "report.html")
        try:
            with open(staging.path(target), "w", encoding="utf-8") as f:
                f.write(html)
            staging.commit()
        except OSError as e:
            raise FolderError(f"cannot write {target}: {e.strerror or e}") from e
    finally:
        staging.discard()


def main(argv):
    parser = argparse.ArgumentParser(prog="build_report.py", description=__doc__.split("\n\n")[0])
    parser.add_argument("out", metavar="OUT", help="the pipeline's output folder")
    parser.add_argument("--jobs", type=int, default=None, help="processes drawing the histograms")
    parser.add_argument("--min-quality", type=float, default=20, help="least quality of an exported call")
    parser.add_argument("--export-alleles", choices=("lengths", "names"), default="lengths",
                        help="alleles in the exports as lengths or as the registry's names")
    args = parser.parse_args(argv)
    if args.jobs is not None and args.jobs < 1:
        parser.error("--jobs must be 1 or more")
    if args.min_quality < 0:
        parser.error("--min-quality must be 0 or more")
    try:
        build(args.out, args.jobs, args.min_quality, args.export_alleles)
    except FolderError as e:
        sys.exit(f"build_report: {e}")
    except MemoryError:
        sys.exit(f"build_report: out of memory while building the report of {args.out}")


if __name__ == "__main__":
    main(sys.argv[1:])

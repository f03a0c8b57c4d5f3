"""--version of the three programs, and cmake --install into a fresh prefix: the programs, their
manual pages, the workflow, the scripts and the report land where the README says.

    test_install.py CMAKE BUILD_DIR VERSION man|no-man SORTAPLEX TANDORA AMPSIM

With "man" the build makes manual pages and the tree must hold them.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

CMAKE, BUILD, VERSION, MAN_PAGES = sys.argv[1:5]
PROGRAMS = dict(zip(("Sortaplex", "Tandora", "ampsim"), sys.argv[5:8]))


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True)


class VersionTest(unittest.TestCase):
    def test_version_output_and_usage(self):
        line = re.compile(r"(?P<name>\S+) (?P<version>\S+)( \(commit [0-9a-f]{12}(-dirty)?\))?\n")
        for name, path in PROGRAMS.items():
            with self.subTest(name):
                result = run(path, "--version")
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                match = line.fullmatch(result.stdout)
                self.assertIsNotNone(match, result.stdout)
                self.assertEqual((match["name"], match["version"]), (name, VERSION))
                # --version wins over any other argument, even a wrong one.
                self.assertEqual(run(path, "-o", "/nonexistent", "--version").stdout, result.stdout)
                self.assertIn("--version", run(path, "-h").stdout)


class InstallTest(unittest.TestCase):
    def setUp(self):
        self.prefix = tempfile.mkdtemp(prefix="install-test-")

    def tearDown(self):
        shutil.rmtree(self.prefix, ignore_errors=True)

    def test_install_tree(self):
        result = run(CMAKE, "--install", BUILD, "--prefix", self.prefix)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        share = os.path.join(self.prefix, "share", "ssr_genotyping")
        executables = [os.path.join("bin", p) for p in PROGRAMS] + [
            os.path.join("share", "ssr_genotyping", s) for s in
            ("scripts/genotype.sh", "report/build_report.py", "report/text_report.py", "workflow/scripts/pool_reads.py")]
        for path in executables:
            with self.subTest(path):
                self.assertTrue(os.access(os.path.join(self.prefix, path), os.X_OK))
        # The scripts find the table readers they share in the installed tree: without arguments
        # they print their usage, not an import error.
        for path in ("report/text_report.py", "workflow/scripts/pool_reads.py"):
            with self.subTest(path):
                usage = run(sys.executable, os.path.join(share, path))
                self.assertEqual((usage.returncode, "Error" in usage.stderr), (1, False), usage.stderr)
                self.assertIn(os.path.basename(path), usage.stderr)
        for path in ("workflow/Snakefile", "report/templates/report.html.j2", "examples/project.yaml"):
            with self.subTest(path):
                self.assertTrue(os.path.isfile(os.path.join(share, path)))
        for name, folder in (("Sortaplex", "demultiplexer"), ("Tandora", "genotyper"), ("ampsim", "simulator")):
            with self.subTest(name):
                installed = os.path.join(self.prefix, "bin", name)
                self.assertEqual(run(installed, "--version").stdout, run(PROGRAMS[name], "--version").stdout)
                link = os.path.join(self.prefix, "libexec", "ssr_genotyping", folder, name)
                self.assertEqual(os.path.realpath(link), os.path.realpath(installed))
                if MAN_PAGES == "man":
                    with open(os.path.join(self.prefix, "share", "man", "man1", name + ".1")) as f:
                        page = f.read()
                    # The page is the usage text, --version included, under the project version.
                    self.assertRegex(page, rf'\.TH {name.upper()} "1" "[^"]*" "{name} {re.escape(VERSION)}"')
                    self.assertIn(r"\-\-version", page)
                    sections = re.findall(r'^\.SH "?([A-Z ]+)"?$', page, re.M)
                    self.assertEqual(sections[:5], ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS"])
                # --help is a request for the usage, not a misuse.
                helped = run(installed, "--help")
                self.assertEqual((helped.returncode, "-o" in helped.stdout), (0, True))
        self.assertFalse([d for d, _, _ in os.walk(self.prefix) if d.endswith("__pycache__")])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])

"""Paths and helpers shared by the report's tests: the tiny output folder under tests/data/report
and a run of build_report.py on a copy of it."""
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DATA = os.path.join(ROOT, "tests", "data", "report")
TINY_OUT = os.path.join(DATA, "tiny_out")
EXPECTED = os.path.join(DATA, "expected")
BUILD_REPORT = os.path.join(ROOT, "report", "build_report.py")


def copy_tiny_out(parent, truth=True):
    out = os.path.join(parent, "out")
    shutil.copytree(TINY_OUT, out)
    if not truth:
        shutil.rmtree(os.path.join(out, "truth"))
    return out


def build_report(out, *args):
    return subprocess.run([sys.executable, BUILD_REPORT, out, *args], capture_output=True, text=True)


def read(path):
    with open(path) as f:
        return f.read()


class TinyOutCase:
    """Mixin: a fresh copy of the tiny folder in self.out for every test, removed afterwards."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="report-test-")
        self.out = copy_tiny_out(self.tmp)

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

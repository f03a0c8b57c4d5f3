#!/usr/bin/env python3
"""The workflow on a real one-node SLURM cluster through examples/profiles/slurm.

    test_slurm.py BUILD_DIR

Starts slurmctld and slurmd on this machine (slurm_cluster.py), runs the two-run simulated
project of test_workflow.py in both Tandora modes through the profile (with the account line
taken out and the cluster's partition set, as a user edits it, and a status check a second), and compares every result file
with a local run of the same project. Skipped, with the reason, where the daemons cannot start.
"""
import filecmp
import gzip
import os
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import slurm_cluster  # noqa: E402
import test_workflow  # noqa: E402

PROFILE = os.path.join(test_workflow.ROOT, "examples", "profiles", "slurm", "config.yaml")
# Files that differ between two runs by nature: logs, snakemake's own state, the report's
# page (it names the run's time).
NOT_COMPARED = re.compile(r"^(logs/|\.snakemake/|report\.html$|multiqc/.*\.html$)")


def same_content(a, b):
    """Whether two result files hold the same bytes; gzip files the same inflated bytes (where a
    writer's buffer is cut into members can depend on timing, not what the file holds)."""
    if a.endswith(".gz"):
        with gzip.open(a, "rb") as fa, gzip.open(b, "rb") as fb:
            return fa.read() == fb.read()
    return filecmp.cmp(a, b, shallow=False)


def result_files(out):
    files = []
    for folder, _, names in os.walk(out):
        for name in names:
            path = os.path.relpath(os.path.join(folder, name), out)
            if not NOT_COMPARED.match(path):
                files.append(path)
    return sorted(files)


class Slurm(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        try:
            cls.cluster = slurm_cluster.LocalCluster().__enter__()
        except slurm_cluster.ClusterUnavailable as e:
            raise unittest.SkipTest(f"no local SLURM cluster: {e}")
        # Snakemake 7.21 passes the output folder to sbatch unquoted: no blank in its path here.
        cls.folder = tempfile.mkdtemp(prefix="workflow-slurm-")
        cls.profile = os.path.join(cls.folder, "profile")
        os.makedirs(cls.profile)
        with open(PROFILE) as f:
            text = f.read()
        text = re.sub(r"^\s*- slurm_account=.*\n", "", text, flags=re.M)
        text = re.sub(r"slurm_partition=\S+", f"slurm_partition={slurm_cluster.PARTITION}", text)
        text = re.sub(r"latency-wait: \d+", "latency-wait: 5", text)
        # A status check a second instead of snakemake's one in 30 s on SLURM: this cluster is ours.
        text += "max-status-checks-per-second: 1\n"
        with open(os.path.join(cls.profile, "config.yaml"), "w") as f:
            f.write(text)

    @classmethod
    def tearDownClass(cls):
        cls.cluster.__exit__(None, None, None)
        shutil.rmtree(cls.folder, ignore_errors=True)

    def run_both_ways(self, mode):
        folder = os.path.join(self.folder, mode)
        os.makedirs(folder)
        config = test_workflow.make_project(folder, mode=mode)
        local = os.path.join(folder, "local")
        test_workflow.run_ok(self, config, local)
        before = {job["JobId"] for job in self.cluster.completed_jobs()}
        cluster_out = os.path.join(folder, "cluster")
        old_env = dict(os.environ)
        os.environ.update(self.cluster.env)
        try:
            test_workflow.run_ok(self, config, cluster_out, "--profile", self.profile)
        finally:
            os.environ.clear()
            os.environ.update(old_env)
        files = result_files(local)
        self.assertEqual(files, result_files(cluster_out))
        differ = [f for f in files if not same_content(os.path.join(local, f), os.path.join(cluster_out, f))]
        self.assertEqual(differ, [])
        # Every step but the local ones ran as a SLURM job and completed; its log is where
        # snakemake's SLURM executor keeps it.
        jobs = [job for job in self.cluster.completed_jobs() if job["JobId"] not in before]
        self.assertTrue(jobs)
        self.assertEqual({job["JobState"] for job in jobs}, {"COMPLETED"})
        rules = set(os.listdir(os.path.join(cluster_out, ".snakemake", "slurm_logs")))
        self.assertTrue({"rule_sortaplex", "rule_name_stacks"} <= rules, rules)
        self.assertIn("rule_tandora_joint" if mode == "joint" else "rule_tandora_locus", rules)

    def test_joint(self):
        self.run_both_ways("joint")

    def test_per_locus(self):
        self.run_both_ways("per-locus")


if __name__ == "__main__":
    test_workflow.BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main()

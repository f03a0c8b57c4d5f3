"""A one-node SLURM cluster on this machine, for tests: slurmctld and slurmd on localhost with a
configuration, state and logs in a temporary folder of their own, on free ports.

    with LocalCluster() as cluster:      # raises ClusterUnavailable where the daemons cannot start
        subprocess.run(["sbatch", ...], env=cluster.env)

Authentication is munge with a key of the cluster's own where munged is installed (as on a real
cluster), otherwise none. The node offers more CPUs than the machine may have, so that a job's
request is judged by the workflow's estimates, not by the test machine's size.
"""
import os
import shutil
import socket
import subprocess
import tempfile
import time

NODE_CPUS = 16
NODE_MEMORY_MB = 16000
PARTITION = "test"


class ClusterUnavailable(Exception):
    pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class LocalCluster:
    def __init__(self):
        self.folder = None
        self.processes = []
        self.env = None

    def __enter__(self):
        missing = [p for p in ("slurmctld", "slurmd", "sbatch", "sinfo", "scontrol") if not shutil.which(p)]
        if missing:
            raise ClusterUnavailable("not installed: " + ", ".join(missing) + " (scripts/setup.sh installs slurm-wlm)")
        self.folder = tempfile.mkdtemp(prefix="slurm-cluster-")
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def path(self, name):
        return os.path.join(self.folder, name)

    def _start(self):
        for sub in ("state", "spool"):
            os.makedirs(self.path(sub))
        user = os.environ.get("USER") or subprocess.run(["id", "-un"], capture_output=True, text=True).stdout.strip()
        auth = self._start_munge()
        conf = self.path("slurm.conf")
        with open(conf, "w") as f:
            f.write(f"""ClusterName=ssrtest
SlurmctldHost=localhost
SlurmctldPort={free_port()}
SlurmdPort={free_port()}
SlurmUser={user}
SlurmdUser={user}
{auth}
StateSaveLocation={self.path("state")}
SlurmdSpoolDir={self.path("spool")}
SlurmctldPidFile={self.path("slurmctld.pid")}
SlurmdPidFile={self.path("slurmd.pid")}
SlurmctldLogFile={self.path("slurmctld.log")}
SlurmdLogFile={self.path("slurmd.log")}
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
SlurmdParameters=config_overrides
ReturnToService=2
JobCompType=jobcomp/filetxt
JobCompLoc={self.path("jobcomp.log")}
MpiDefault=none
NodeName=localhost CPUs={NODE_CPUS} RealMemory={NODE_MEMORY_MB} State=UNKNOWN
PartitionName={PARTITION} Nodes=localhost Default=YES MaxTime=INFINITE State=UP
""")
        self.env = dict(os.environ, SLURM_CONF=conf, USER=user)
        self._daemon(["slurmctld", "-D", "-i", "-f", conf])
        self._daemon(["slurmd", "-D", "-N", "localhost", "-f", conf])
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            for p in self.processes:
                if p.poll() is not None:
                    raise ClusterUnavailable(f"{p.args[0]} ended with status {p.returncode}: " + self._log_tail())
            state = subprocess.run(["sinfo", "-h", "-o", "%T"], env=self.env, capture_output=True, text=True)
            if state.returncode == 0 and state.stdout.strip() in ("idle", "mixed", "allocated"):
                return
            time.sleep(0.5)
        raise ClusterUnavailable("the node did not come up within 30 s: " + self._log_tail())

    def _start_munge(self):
        if not (shutil.which("munged") and shutil.which("mungekey")):
            return "AuthType=auth/none\nCredType=cred/none"
        key = self.path("munge.key")
        subprocess.run(["mungekey", "--create", "--keyfile", key], check=True, capture_output=True)
        os.chmod(key, 0o600)
        sock = self.path("munge.socket")
        result = subprocess.run(["munged", "--key-file", key, "--socket", sock, "--pid-file", self.path("munged.pid"),
                                 "--log-file", self.path("munged.log"), "--seed-file", self.path("munged.seed"),
                                 "--force"], capture_output=True, text=True)
        if result.returncode != 0:
            raise ClusterUnavailable("munged could not start: " + result.stderr.strip())
        return f"AuthType=auth/munge\nCredType=cred/munge\nAuthInfo=socket={sock}"

    def _daemon(self, command):
        log = open(self.path(command[0] + ".out"), "w")
        self.processes.append(subprocess.Popen(command, env=self.env, stdout=log, stderr=subprocess.STDOUT))
        log.close()

    def _log_tail(self):
        lines = []
        for name in ("slurmctld.out", "slurmd.out", "slurmctld.log", "slurmd.log"):
            if os.path.exists(self.path(name)):
                with open(self.path(name), errors="replace") as f:
                    lines += [f"{name}: {line.rstrip()}" for line in f.readlines()[-5:]]
        return "\n".join(lines)

    def completed_jobs(self):
        """The job completion log: one dict of KEY=VALUE fields per finished job."""
        if not os.path.exists(self.path("jobcomp.log")):
            return []
        with open(self.path("jobcomp.log")) as f:
            return [dict(field.split("=", 1) for field in line.split() if "=" in field) for line in f]

    def __exit__(self, *exc):
        for p in reversed(self.processes):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=15)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        pid_file = self.path("munged.pid") if self.folder else None
        if pid_file and os.path.exists(pid_file):
            try:
                with open(pid_file) as f:
                    os.kill(int(f.read().strip()), 15)
            except (ValueError, OSError):
                pass
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)
        return False

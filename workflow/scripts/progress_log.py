"""Snakemake's log handler for scripts/genotype.sh's quiet default (snakemake
--log-handler-script): one line per finished step, the failed steps with the end of their logs,
and Snakemake's errors. Snakemake's own output still goes where its standard error goes
(genotype.sh: OUT/logs/workflow.log). The lines go to the file descriptor named by
GENOTYPE_PROGRESS_FD (default: standard output)."""
import os
import re
import sys
import threading
import time

LOG_LINES = 40  # the end of a failed step's log that is shown

_out = os.fdopen(int(os.environ["GENOTYPE_PROGRESS_FD"]), "w", buffering=1, closefd=False) \
    if os.environ.get("GENOTYPE_PROGRESS_FD") else sys.stdout
_lock = threading.Lock()
_jobs = {}        # jobid -> (step, start time)
_state = {"done": 0, "steps": None}


def _say(text):
    with _lock:
        _out.write(text + "\n")
        _out.flush()


def _step(msg):
    wildcards = msg.get("wildcards") or {}
    return msg["name"] + "".join(f" {value}" for value in wildcards.values())


def _log_end(paths):
    lines = []
    for path in paths or ():
        try:
            with open(path, errors="replace") as f:
                tail = f.readlines()[-LOG_LINES:]
        except OSError:
            continue
        lines.append(f"  {path}:")
        lines += ["    " + line.rstrip("\n") for line in tail]
    return lines


def log_handler(msg):
    level = msg.get("level")
    if level == "run_info":
        # The job table: the rule "all" only gathers the results and is no step of its own.
        text = msg.get("msg", "")
        total = re.search(r"^total\s+(\d+)", text, re.M)
        if total:
            _state["steps"] = int(total.group(1)) - (1 if re.search(r"^all\s+1\b", text, re.M) else 0)
    elif level == "job_info":
        _jobs[msg["jobid"]] = (_step(msg), time.monotonic())
    elif level == "job_finished":
        step, start = _jobs.pop(msg["jobid"], (None, None))
        if step is None or step == "all":
            return
        _state["done"] += 1
        count = f"[{_state['done']}/{_state['steps']}] " if _state["steps"] else ""
        _say(f"genotype: {count}{step} done in {time.monotonic() - start:.1f} s")
    elif level == "job_error":
        step = _jobs.get(msg.get("jobid"), (msg.get("name"),))[0]
        reason = f" ({msg['msg']})" if msg.get("msg") else ""
        _say("\n".join([f"genotype: step {step} failed{reason}; the end of its log:"] + _log_end(msg.get("log"))))
    elif level == "error":
        _say(f"genotype: snakemake: {msg.get('msg', '')}".rstrip())
    elif level == "info" and msg.get("msg", "").startswith("Nothing to be done"):
        _say("genotype: nothing to do, every result is up to date")

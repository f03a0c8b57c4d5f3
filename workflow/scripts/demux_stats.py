#!/usr/bin/env python3
"""Judges and joins the Sortaplex calls of one run, from the --stats files they wrote.

    demux_stats.py check MAX_DAMAGED STATUS STATS [STATUS STATS]...
    demux_stats.py join TREE STATS_DIR PART...

check: a call may end with status 1 for damaged or unmated records alone (its statistics say it
read all its input and counted some); any other failure stops the run. Then the damaged and
unmated records of all calls, as a share of all the records they read, must be at most
MAX_DAMAGED: over it, one message names the files and their counts and the status is 1.

join: moves the files of the part folders into TREE, a file that several parts wrote (two lanes
of one sample, the pairs without a locus, the summary) joined in part order, and writes
TREE/Sortaplex_stats.json, the list of the calls' statistics in that order; a call with --sample
NAME (its name in STATS_DIR/<part>.sample) has "sample": NAME added.
"""
import json
import os
import shutil
import sys

STATS = "Sortaplex_stats.json"
SUMMARY = "Assigned_Summary.txt"


def fail(message):
    sys.exit(f"demultiplex: {message}")


def read_stats(path):
    try:
        with open(path) as f:
            stats = json.load(f)
    except FileNotFoundError:
        return None
    except (OSError, ValueError) as e:
        fail(f"cannot read Sortaplex's statistics {path}: {e}")
    if not isinstance(stats, dict) or not isinstance(stats.get("inputs"), list):
        fail(f"{path}: not Sortaplex's statistics")
    return stats


def bad_records(entry):
    return int(entry.get("damaged", 0)) + int(entry.get("unmated", 0))


def check(max_damaged, calls):
    inputs = []
    for status, path in calls:
        stats = read_stats(path)
        explained = stats is not None and stats.get("complete") is True
        if status == 1 and explained:
            explained = any(bad_records(entry) for entry in stats["inputs"])
        if status != 0 and not explained or stats is None:
            fail(f"Sortaplex failed with exit status {status}" if status else f"Sortaplex wrote no {path}")
        inputs += stats["inputs"]
    records = sum(int(entry.get("records", 0)) for entry in inputs)
    bad = sum(bad_records(entry) for entry in inputs)
    if not bad:
        return
    counts = "; ".join(f"{entry['file']}: {entry.get('damaged', 0)} damaged, {entry.get('unmated', 0)} unmated"
                       for entry in inputs if bad_records(entry))
    share = bad / records if records else 1.0
    if share > max_damaged:
        fail(f"{bad} damaged or unmated records of {records} ({share:.4%}), more than max_damaged "
             f"({max_damaged:.4%}); mend or replace the reads, or raise max_damaged: {counts}")
    print(f"warning: {bad} damaged or unmated records of {records} ({share:.4%}), within max_damaged "
          f"({max_damaged:.4%}); the run goes on: {counts}")


def part_stats(stats_dir, part):
    stats = read_stats(os.path.join(stats_dir, os.path.basename(part) + ".json"))
    name = os.path.join(stats_dir, os.path.basename(part) + ".sample")
    if os.path.exists(name):
        with open(name, encoding="utf-8", errors="surrogateescape") as f:
            stats["sample"] = f.read()
    return stats


def join(tree, stats_dir, parts):
    joined = []
    if len(parts) == 1 and os.path.isfile(os.path.join(parts[0], SUMMARY)):
        # One call (a raw run, a run of one file): its folder is the tree, no file moved one by one.
        os.rename(parts[0], tree)
        parts, joined = [], [part_stats(stats_dir, parts[0])]
    else:
        os.makedirs(tree)
    for part in parts:
        if not os.path.isfile(os.path.join(part, SUMMARY)):
            fail(f"Sortaplex wrote no {os.path.join(part, SUMMARY)}")
        for folder, dirs, files in os.walk(part):
            relative = os.path.relpath(folder, part)
            os.makedirs(os.path.join(tree, relative), exist_ok=True)
            for name in files:
                source, target = os.path.join(folder, name), os.path.join(tree, relative, name)
                if not os.path.exists(target):
                    os.replace(source, target)
                    continue
                # Plain FASTQ, gzip members and the summary's lines all join by concatenation.
                with open(source, "rb") as f, open(target, "ab") as out:
                    shutil.copyfileobj(f, out, 1 << 20)
        joined.append(part_stats(stats_dir, part))
    with open(os.path.join(tree, STATS), "w") as f:
        json.dump(joined, f, indent=1)
        f.write("\n")


def main(argv):
    try:
        if len(argv) >= 5 and argv[1] == "check" and len(argv) % 2 == 1:
            check(float(argv[2]), [(int(argv[i]), argv[i + 1]) for i in range(3, len(argv), 2)])
        elif len(argv) >= 5 and argv[1] == "join":
            join(argv[2], argv[3], argv[4:])
        else:
            sys.exit(__doc__.strip())
    except OSError as e:
        fail(f"{e.filename}: {e.strerror}")


if __name__ == "__main__":
    main(sys.argv)

#!/usr/bin/env python3
"""Reads and checks a project configuration (YAML) for the genotyping workflow.

    project.py CONFIG [--accurate | --ratio-rules]

checks CONFIG and prints a one-line summary; on a fault it prints one message naming the
configuration file, the run and the file concerned, and ends with status 1. The workflow loads
the same configuration through load().
"""
import os
import sys

import yaml

from tables import index_names, triples, unique

RUN_FILES = ("r1", "r2", "forward_index", "reverse_index", "samples", "primers")
RUN_KEYS = RUN_FILES + ("sortaplex",)
# Option name: (program flag or None for the workflow's own, type, least value, greatest value). The
# programs replace an out-of-range value by their default without a word, so the ranges are
# checked here.
SORTAPLEX_OPTIONS = {"similarity": ("-s", float, 0, 1), "gap": ("-g", int, 0, None),
                     "index_errors": ("--index-errors", int, 0, None),
                     "primer_errors": ("--primer-errors", int, 0, None), "threads": (None, int, 1, None)}
TANDORA_OPTIONS = {"mode": (None, str, None, None), "depth": ("-d", int, 0, None), "similarity": ("-s", float, 0, 1),
                   "gap": ("-g", int, 1, 10), "match": ("-m", int, 1, None), "mismatch": ("-n", int, None, -1),
                   "model": ("--model", bool, None, None), "min_quality": ("--min-quality", int, 0, None),
                   "threads": (None, int, 1, None)}
TOP_KEYS = ("runs", "tandora", "truth", "calls", "min_quality", "allele_registry", "export_alleles")
# calls: model (the default) calls from the model of the reads with every allele's sequence;
# ratio keeps Tandora's count-ratio rules and the programs' own defaults.
CALLS = ("model", "ratio")
# The model's settings unless the project sets them: indexes and primers by nearest match, and a
# low depth threshold since the genotype quality decides (below 5 reads no call reaches 20).
MODEL_SORTAPLEX = {"index_errors": 1, "primer_errors": 2}
MODEL_TANDORA = {"model": True, "depth": 5}
DEFAULT_MIN_QUALITY = 20
EXPORT_ALLELES = ("lengths", "names")
MODES = ("joint", "per-locus")


class ProjectError(Exception):
    pass


class Run:
    def __init__(self, name, files, sortaplex):
        self.name = name
        self.files = files
        self.sortaplex = sortaplex
        self.samples = unique(s for s, _, _ in triples(files["samples"]))
        self.loci = unique(l for l, _, _ in triples(files["primers"]))


class Project:
    def __init__(self, path, runs, tandora, truth, settings=None):
        self.path = path
        self.runs = runs
        self.tandora = tandora
        self.truth = truth
        settings = settings or {}
        self.calls = settings.get("calls", "model")
        self.min_quality = settings.get("min_quality", DEFAULT_MIN_QUALITY)
        self.allele_registry = settings.get("allele_registry")  # None: the output folder's alleles.tsv
        self.export_alleles = settings.get("export_alleles", "lengths")
        self.samples = unique(s for r in runs.values() for s in r.samples)
        self.loci = unique(l for r in runs.values() for l in r.loci)

    def runs_of_sample(self, sample):
        return [r for r in self.runs.values() if sample in r.samples]

    def sortaplex_arguments(self, run):
        return option_arguments(self.runs[run].sortaplex, SORTAPLEX_OPTIONS)

    def tandora_arguments(self):
        return option_arguments(self.tandora, TANDORA_OPTIONS)


def option_arguments(values, known):
    arguments = []
    for key, value in values.items():
        flag, kind = known[key][:2]
        if flag is None:
            continue
        if kind is bool:
            if value:
                arguments.append(flag)
        else:
            arguments += [flag, str(value)]
    return arguments


def check_keys(where, values, known):
    for key in values:
        if key not in known:
            raise ProjectError(f"{where}: unknown key '{key}' (known: {', '.join(known)})")


def check_options(where, values, known):
    if values is None:
        return {}
    if not isinstance(values, dict):
        raise ProjectError(f"{where}: expected a mapping of options")
    checked = {}
    for key, value in values.items():
        if key not in known:
            raise ProjectError(f"{where}: unknown option '{key}' (known: {', '.join(known)})")
        kind = known[key][1]
        if kind is bool and not isinstance(value, bool) or kind is int and (
                isinstance(value, bool) or not isinstance(value, int)) or kind is float and (
                isinstance(value, bool) or not isinstance(value, (int, float))) or kind is str and (
                not isinstance(value, str)):
            raise ProjectError(f"{where}: option '{key}' must be {kind.__name__}, not {value!r}")
        least, greatest = known[key][2:]
        if least is not None and value < least or greatest is not None and value > greatest:
            allowed = f"{least} to {greatest}" if least is not None and greatest is not None else (
                f"at least {least}" if least is not None else f"at most {greatest}")
            raise ProjectError(f"{where}: option '{key}' is {value}, must be {allowed}")
        checked[key] = value
    return checked


def check_tables(where, files):
    for key in RUN_FILES:
        path = files[key]
        if not os.path.isfile(path):
            raise ProjectError(f"{where}: {key} file {path} does not exist")
        if not os.access(path, os.R_OK):
            raise ProjectError(f"{where}: {key} file {path} cannot be read")
    forward = set(index_names(files["forward_index"]))
    reverse = set(index_names(files["reverse_index"]))
    samples = triples(files["samples"])
    if not samples:
        raise ProjectError(f"{where}: samples file {files['samples']} names no sample")
    for sample, f, r in samples:
        if f not in forward:
            raise ProjectError(f"{where}: samples file {files['samples']}: sample {sample} names forward index {f}, "
                               f"which {files['forward_index']} does not hold")
        if r not in reverse:
            raise ProjectError(f"{where}: samples file {files['samples']}: sample {sample} names reverse index {r}, "
                               f"which {files['reverse_index']} does not hold")
    if not triples(files["primers"]):
        raise ProjectError(f"{where}: primers file {files['primers']} names no locus")


def project_settings(path, raw, overrides):
    """The project-wide keys (calls, min_quality, allele_registry, export_alleles), checked."""
    if overrides.get("accurate") and overrides.get("ratio_rules"):
        raise ProjectError("--accurate and --ratio-rules exclude each other")
    # Without calls, a project's own tandora: model: true/false chooses, as it did before.
    tandora = raw.get("tandora") if isinstance(raw.get("tandora"), dict) else {}
    own = raw.get("calls", {True: "model", False: "ratio"}.get(tandora.get("model"), "model"))
    settings = {"calls": "ratio" if overrides.get("ratio_rules") else "model" if overrides.get("accurate") else own}
    if settings["calls"] not in CALLS:
        raise ProjectError(f"{path}: calls must be one of {', '.join(CALLS)}, not {settings['calls']!r}")
    quality = raw.get("min_quality", DEFAULT_MIN_QUALITY)
    if isinstance(quality, bool) or not isinstance(quality, int) or quality < 0:
        raise ProjectError(f"{path}: min_quality must be a whole number of at least 0, not {quality!r}")
    settings["min_quality"] = quality
    export = raw.get("export_alleles", "lengths")
    if export not in EXPORT_ALLELES:
        raise ProjectError(f"{path}: export_alleles must be one of {', '.join(EXPORT_ALLELES)}, not {export!r}")
    if export == "names" and settings["calls"] != "model":
        raise ProjectError(f"{path}: export_alleles: names needs calls: model (the ratio rules give no sequences)")
    settings["export_alleles"] = export
    registry = raw.get("allele_registry")
    if registry is not None:
        if not isinstance(registry, str) or not registry:
            raise ProjectError(f"{path}: allele_registry must be a file path, not {registry!r}")
        registry = os.path.join(os.path.dirname(path), os.path.expanduser(registry))
        if not os.path.isdir(os.path.dirname(registry)):
            raise ProjectError(f"{path}: allele_registry: the folder of {registry} does not exist")
        settings["allele_registry"] = registry
    return settings


def load(path, overrides=None):
    """The project of the configuration file at path, checked; overrides (accurate, ratio_rules)
    apply on top."""
    overrides = overrides or {}
    path = os.path.abspath(path)
    base = os.path.dirname(path)
    try:
        with open(path) as f:
            raw = yaml.safe_load(f)
    except OSError as e:
        raise ProjectError(f"cannot read the configuration {path}: {e.strerror}")
    except yaml.YAMLError as e:
        raise ProjectError(f"{path}: not valid YAML: {e}")
    if not isinstance(raw, dict):
        raise ProjectError(f"{path}: expected a mapping with 'runs' and 'tandora'")
    check_keys(path, raw, TOP_KEYS)
    settings = project_settings(path, raw, overrides)
    model = settings["calls"] == "model"
    if not isinstance(raw.get("runs"), dict) or not raw["runs"]:
        raise ProjectError(f"{path}: 'runs' must name at least one run")
    runs = {}
    for name, entry in raw["runs"].items():
        name = str(name)
        where = f"{path}: run {name}"
        if "/" in name or name in (".", ".."):
            raise ProjectError(f"{where}: a run name cannot contain '/' or be '.' or '..'")
        if not isinstance(entry, dict):
            raise ProjectError(f"{where}: expected a mapping of files and options")
        check_keys(where, entry, RUN_KEYS)
        for key in RUN_FILES:
            if not isinstance(entry.get(key), str):
                raise ProjectError(f"{where}: '{key}' (a file path) is missing")
        files = {key: os.path.join(base, os.path.expanduser(entry[key])) for key in RUN_FILES}
        check_tables(where, files)
        sortaplex = check_options(f"{where}: sortaplex", entry.get("sortaplex"), SORTAPLEX_OPTIONS)
        if model:
            sortaplex = MODEL_SORTAPLEX | sortaplex
        runs[name] = Run(name, files, sortaplex)
    tandora = check_options(f"{path}: tandora", raw.get("tandora"), TANDORA_OPTIONS)
    tandora.setdefault("mode", "joint")
    if tandora["mode"] not in MODES:
        raise ProjectError(f"{path}: tandora: mode must be one of {', '.join(MODES)}, not {tandora['mode']!r}")
    if "model" in tandora and tandora["model"] != model:
        raise ProjectError(f"{path}: tandora: model is {str(tandora['model']).lower()} but calls is "
                           f"{settings['calls']}; calls chooses the rules (model or ratio)")
    if model:
        tandora = MODEL_TANDORA | tandora
    elif "min_quality" in tandora:
        raise ProjectError(f"{path}: tandora: min_quality applies to calls: model only")
    truth = raw.get("truth")
    if truth is not None:
        truth = os.path.join(base, os.path.expanduser(str(truth)))
        if not os.path.isfile(os.path.join(truth, "truth", "genotypes.tsv")):
            raise ProjectError(f"{path}: truth: {truth}/truth/genotypes.tsv does not exist")
    return Project(path, runs, tandora, truth, settings)


def main(argv):
    flags = ("--accurate", "--ratio-rules")
    args = [a for a in argv[1:] if a not in flags]
    if len(args) != 1:
        sys.exit(__doc__.strip())
    try:
        project = load(args[0], {"accurate": "--accurate" in argv, "ratio_rules": "--ratio-rules" in argv})
    except ProjectError as e:
        sys.exit(str(e))
    rules = "the model" if project.calls == "model" else "the ratio rules"
    print(f"{project.path}: {len(project.runs)} runs, {len(project.samples)} samples, {len(project.loci)} loci, "
          f"Tandora in {project.tandora['mode']} mode, calls by {rules}")


if __name__ == "__main__":
    main(sys.argv)

"""The HTML report: the figures of the output folder arranged for the page template.

The page opens with the run summary and the sample-by-locus grid; every locus has a collapsed
section whose histograms are unpacked only when it is opened, so a run of hundreds of samples
and dozens of loci stays quick to open.
"""
import os
from collections import Counter, defaultdict
from concurrent.futures import ProcessPoolExecutor
from dataclasses import dataclass, field
import multiprocessing

import jinja2

from multiqc_content import UNASSIGNED
import plots

STATUS_LABELS = {"called": "called", "too_few_reads": "too few reads", "unscored": "unscored",
                 "no_reads": "no reads"}
CHECKS_SHOWN = 100   # the calls to check listed on the page; the rest are counted


@dataclass
class GridCell:
    status: str
    depth: int
    discordant: bool
    shade: str = ""          # q-high, q-mid, q-low: the call's quality; "" without one
    flagged: bool = False
    title: str = ""


@dataclass
class Check:
    """A call to look at: flagged, or of the lowest qualities."""
    locus_index: int
    sample_index: int
    locus: str
    sample: str
    alleles: str
    quality: float | None
    flags: str
    depth: int


@dataclass
class RunSummary:
    run: str
    pairs: int = 0
    locus_and_sample: int = 0
    locus_only: int = 0
    sample_only: int = 0
    neither: int = 0

    def add(self, sample, locus, pairs):
        self.pairs += pairs
        if locus == UNASSIGNED:
            if sample == UNASSIGNED:
                self.neither += pairs
            else:
                self.sample_only += pairs
        elif sample == UNASSIGNED:
            self.locus_only += pairs
        else:
            self.locus_and_sample += pairs


@dataclass
class Concordance:
    locus: str
    cells: int = 0          # sample-locus combinations with reads in the truth (or a genotype row)
    called: int = 0
    concordant: int = 0

    @property
    def discordant(self):
        return self.called - self.concordant


@dataclass
class LocusSection:
    index: int
    name: str
    statuses: Counter
    alleles: list            # (length, copies, frequency), shortest first
    stacks: list
    figures: list            # per sample: (sample index, sample, caption, status)
    plots: str = ""
    concordance: Concordance | None = None
    mean_depth: float = 0.0


@dataclass
class Page:
    title: str
    runs: list
    total: RunSummary
    sample_chart: str
    samples: list
    loci: list
    grid: list               # per sample: (sample, [GridCell])
    sections: list
    unplaced_stacks: list
    concordance_total: Concordance | None
    damaged_inputs: list = field(default_factory=list)   # input files with damaged or unmated records
    warnings: list = field(default_factory=list)         # the programs' warnings
    statuses: dict = field(default_factory=lambda: STATUS_LABELS)
    checks: list = field(default_factory=list)
    more_checks: int = 0
    model: bool = False
    min_quality: float = 20


def run_summaries(folder):
    runs = {}
    total = RunSummary("all runs")
    for d in folder.demux:
        runs.setdefault(d.run, RunSummary(d.run)).add(d.sample, d.locus, d.pairs)
        total.add(d.sample, d.locus, d.pairs)
    return list(runs.values()), total


def concordance(folder):
    """Per locus the calls and how many of them equal the true genotype (as unordered pairs)."""
    if folder.truth is None:
        return None, None
    truth = {(t.locus, t.sample): t for t in folder.truth}
    per_locus = {l: Concordance(l) for l in folder.loci}
    for g in folder.genotypes:
        t = truth.get((g.locus, g.sample))
        if t is None or (t.pairs == 0 if t.pairs is not None else g.status == "no_reads"):
            continue
        c = per_locus[g.locus]
        c.cells += 1
        if g.status == "called":
            c.called += 1
            c.concordant += sorted((g.allele1, g.allele2)) == sorted((t.allele1, t.allele2))
    total = Concordance("all loci")
    for c in per_locus.values():
        total.cells += c.cells
        total.called += c.called
        total.concordant += c.concordant
    return per_locus, total


def allele_frequencies(genotypes):
    """(allele as shown, copies, frequency), shortest first; with names, one row per name."""
    copies = Counter()
    for g in genotypes:
        if g.status == "called":
            copies.update(((g.allele1, g.names[0] or ""), (g.allele2, g.names[1] or "")))
    n = sum(copies.values())
    return [(f"{length}" if name in ("", str(length)) else f"{length} ({name})", count, count / n)
            for (length, name), count in sorted(copies.items(), key=lambda kv: (kv[0][0], len(kv[0][1]), kv[0][1]))]


def shade(g, min_quality):
    if g.status != "called" or g.quality is None:
        return ""
    return "q-high" if g.quality >= min_quality + 20 else "q-mid" if g.quality >= min_quality else "q-low"


def calls_to_check(folder, locus_index, sample_index):
    """Calls with a flag or below the quality threshold first, then the lowest qualities; the
    first CHECKS_SHOWN of them and how many more there are."""
    doubtful = [g for g in folder.genotypes if g.status == "called" and g.quality is not None and
                (g.flags or g.quality < folder.min_quality + 10)]
    doubtful.sort(key=lambda g: (not (g.flags or g.quality < folder.min_quality), g.quality,
                                 locus_index[g.locus], sample_index[g.sample]))
    checks = [Check(locus_index[g.locus], sample_index[g.sample], g.locus, g.sample,
                    f"{g.label(0)}/{g.label(1)}", g.quality, ", ".join(f.replace("_", " ") for f in g.flags), g.depth)
              for g in doubtful[:CHECKS_SHOWN]]
    return checks, max(0, len(doubtful) - CHECKS_SHOWN)


def repeat_unit(stacks):
    """The repeat unit in bases of a locus's stack with most reads (1 where its motif is not a
    plain repeat unit)."""
    main = [st for st in stacks if st.note == ""] or stacks
    if not main:
        return 1
    motif = max(main, key=lambda st: st.reads).motif
    return len(motif) if motif.isalpha() and 1 <= len(motif) <= 6 else 1


def _histograms(folder, truth):
    """Per locus the histogram data of every sample with reads at that locus."""
    reads = defaultdict(lambda: defaultdict(Counter))   # locus -> sample -> (stack, length) -> reads
    for a in folder.allele_counts:
        reads[a.locus][a.sample][(a.stack, a.length)] += a.reads
    result = defaultdict(list)
    for g in folder.genotypes:
        cell = reads[g.locus].get(g.sample)
        if not cell:
            continue
        called, other = Counter(), Counter()
        for (stack, length), n in cell.items():
            (called if stack == g.stack else other)[length] += n
        t = truth.get((g.locus, g.sample))
        result[g.locus].append((g, plots.Histogram(
            dict(called), dict(other),
            (g.allele1, g.allele2) if g.status == "called" else (),
            (t.allele1, t.allele2) if t else (), g.quality, g.flags)))
    return result


def _caption(g, truth):
    text = f"{g.sample}: {STATUS_LABELS[g.status]}, {g.depth} reads"
    if g.status == "called":
        text += f", alleles {g.label(0)}/{g.label(1)}"
    if g.quality is not None:
        text += f", quality {g.quality:g}"
    if g.flags:
        text += ", " + ", ".join(f.replace("_", " ") for f in g.flags)
    if truth:
        text += f" (true {truth.allele1}/{truth.allele2})"
    return text


def _render_locus(work):
    histograms, unit = work
    return plots.locus_histograms(histograms, unit)


def build_page(folder, jobs=None):
    runs, total = run_summaries(folder)
    per_locus_truth, concordance_total = concordance(folder)
    truth = {(t.locus, t.sample): t for t in folder.truth or ()}
    sample_index = {s: i for i, s in enumerate(folder.samples)}

    with_locus, without_locus = Counter(), Counter()
    for d in folder.demux:
        if d.sample != UNASSIGNED:
            (without_locus if d.locus == UNASSIGNED else with_locus)[d.sample] += d.pairs
    chart_samples = list(dict.fromkeys([*folder.samples, *with_locus, *without_locus]))
    chart_data = (chart_samples, [with_locus[s] for s in chart_samples], [without_locus[s] for s in chart_samples])

    cells = {(g.locus, g.sample): g for g in folder.genotypes}
    grid = []
    for s in folder.samples:
        row = []
        for l in folder.loci:
            g = cells.get((l, s))
            t = truth.get((l, s))
            discordant = bool(g and t and g.status == "called" and
                              sorted((g.allele1, g.allele2)) != sorted((t.allele1, t.allele2)))
            if g is None:
                row.append(GridCell("no_reads", 0, False, title=f"{s} at {l}: no reads"))
                continue
            title = f"{s} at {l}: {STATUS_LABELS[g.status]}"
            if g.status == "called":
                title += f" {g.label(0)}/{g.label(1)}"
            if g.quality is not None:
                title += f", quality {g.quality:g}"
            if g.flags:
                title += ", " + ", ".join(f.replace("_", " ") for f in g.flags)
            row.append(GridCell(g.status, g.depth, discordant, shade(g, folder.min_quality),
                                bool(g.flags) and g.status == "called", title))
        grid.append((s, row))
    locus_index = {l: i for i, l in enumerate(folder.loci)}
    checks, more_checks = calls_to_check(folder, locus_index, sample_index)

    by_locus = defaultdict(list)
    for g in folder.genotypes:
        by_locus[g.locus].append(g)
    stacks = defaultdict(list)
    for st in folder.stacks:
        stacks[st.locus].append(st)
    histograms = _histograms(folder, truth)

    sections = []
    for i, l in enumerate(folder.loci):
        genotypes = by_locus[l]
        depths = [g.depth for g in genotypes if g.status != "no_reads"]
        sections.append(LocusSection(
            index=i, name=l, statuses=Counter(g.status for g in genotypes),
            alleles=allele_frequencies(genotypes), stacks=stacks[l],
            figures=[(sample_index[g.sample], g.sample, _caption(g, truth.get((l, g.sample))), g.status)
                     for g, _ in histograms[l]],
            concordance=per_locus_truth[l] if per_locus_truth else None,
            mean_depth=sum(depths) / len(depths) if depths else 0.0))

    work = [([h for _, h in histograms[l]], repeat_unit(stacks[l])) for l in folder.loci]
    jobs = jobs or os.cpu_count() or 1
    if jobs > 1 and len(work) > 1:
        # Fork keeps the imported matplotlib; each worker draws whole loci.
        with ProcessPoolExecutor(min(jobs, len(work)), mp_context=multiprocessing.get_context("fork")) as pool:
            # The sample chart, the longest drawing, first and beside the loci.
            chart_drawn = pool.submit(plots.sample_totals, *chart_data)
            packed = list(pool.map(_render_locus, work))
            chart = chart_drawn.result()
    else:
        chart = plots.sample_totals(*chart_data)
        packed = [_render_locus(w) for w in work]
    for section, p in zip(sections, packed):
        section.plots = p

    return Page(title=os.path.basename(os.path.abspath(folder.path)), runs=runs, total=total, sample_chart=chart,
                samples=folder.samples, loci=folder.loci, grid=grid, sections=sections,
                unplaced_stacks=stacks[None], concordance_total=concordance_total, checks=checks,
                more_checks=more_checks, model=folder.model, min_quality=folder.min_quality,
                damaged_inputs=[i for i in folder.inputs if i.damaged or i.unmated], warnings=folder.warnings)


def render(page):
    env = jinja2.Environment(
        loader=jinja2.FileSystemLoader(os.path.join(os.path.dirname(os.path.abspath(__file__)), "templates")),
        autoescape=True, trim_blocks=True, lstrip_blocks=True, undefined=jinja2.StrictUndefined)
    env.filters["count"] = lambda n: f"{n:,}"
    env.filters["quality"] = lambda q: "NA" if q is None else f"{q:g}"
    env.filters["percent"] = lambda part, whole: f"{100.0 * part / whole:.1f} %" if whole else "-"
    return env.get_template("report.html.j2").render(page=page)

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
    grid: list               # per sample: (sample, [(status, depth, discordant)])
    sections: list
    unplaced_stacks: list
    concordance_total: Concordance | None
    damaged_inputs: list = field(default_factory=list)   # input files with damaged or unmated records
    warnings: list = field(default_factory=list)         # the programs' warnings
    statuses: dict = field(default_factory=lambda: STATUS_LABELS)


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
    copies = Counter()
    for g in genotypes:
        if g.status == "called":
            copies.update((g.allele1, g.allele2))
    n = sum(copies.values())
    return [(length, count, count / n) for length, count in sorted(copies.items())]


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
            (t.allele1, t.allele2) if t else ())))
    return result


def _caption(g, truth):
    text = f"{g.sample}: {STATUS_LABELS[g.status]}, {g.depth} reads"
    if g.status == "called":
        text += f", alleles {g.allele1}/{g.allele2}"
    if truth:
        text += f" (true {truth.allele1}/{truth.allele2})"
    return text


def _render_locus(histograms):
    return plots.locus_histograms(histograms)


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
    chart = plots.sample_totals(chart_samples, [with_locus[s] for s in chart_samples],
                                [without_locus[s] for s in chart_samples])

    cells = {(g.locus, g.sample): g for g in folder.genotypes}
    grid = []
    for s in folder.samples:
        row = []
        for l in folder.loci:
            g = cells.get((l, s))
            t = truth.get((l, s))
            discordant = bool(g and t and g.status == "called" and
                              sorted((g.allele1, g.allele2)) != sorted((t.allele1, t.allele2)))
            row.append((g.status if g else "no_reads", g.depth if g else 0, discordant))
        grid.append((s, row))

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

    work = [[h for _, h in histograms[l]] for l in folder.loci]
    jobs = jobs or os.cpu_count() or 1
    if jobs > 1 and len(work) > 1:
        # Fork keeps the imported matplotlib; each worker draws whole loci.
        with ProcessPoolExecutor(min(jobs, len(work)), mp_context=multiprocessing.get_context("fork")) as pool:
            packed = list(pool.map(_render_locus, work))
    else:
        packed = [_render_locus(w) for w in work]
    for section, p in zip(sections, packed):
        section.plots = p

    return Page(title=os.path.basename(os.path.abspath(folder.path)), runs=runs, total=total, sample_chart=chart,
                samples=folder.samples, loci=folder.loci, grid=grid, sections=sections,
                unplaced_stacks=stacks[None], concordance_total=concordance_total,
                damaged_inputs=[i for i in folder.inputs if i.damaged or i.unmated], warnings=folder.warnings)


def render(page):
    env = jinja2.Environment(
        loader=jinja2.FileSystemLoader(os.path.join(os.path.dirname(os.path.abspath(__file__)), "templates")),
        autoescape=True, trim_blocks=True, lstrip_blocks=True, undefined=jinja2.StrictUndefined)
    env.filters["count"] = lambda n: f"{n:,}"
    env.filters["percent"] = lambda part, whole: f"{100.0 * part / whole:.1f} %" if whole else "-"
    return env.get_template("report.html.j2").render(page=page)

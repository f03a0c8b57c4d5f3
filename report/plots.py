"""The report's plots, drawn with matplotlib as SVG.

The histograms of one locus share one figure: its axes keep the locus's range of repeat lengths
for every sample, so samples compare at a glance, and only the bars and marks change from one
sample to the next (far cheaper than a new figure per plot). The SVG of every sample of a locus
goes into one gzip-compressed JSON list, which the page unpacks when the locus is opened.
"""
import base64
import gzip
import io
import json
from dataclasses import dataclass

import matplotlib

matplotlib.use("svg")
from matplotlib.figure import Figure  # noqa: E402 (the backend is chosen first)
from matplotlib.ticker import MaxNLocator  # noqa: E402

# Text stays text (smaller files, searchable); fixed ids and no date make the output reproducible.
matplotlib.rcParams.update({"svg.fonttype": "none", "svg.hashsalt": "ssr-report", "font.size": 7,
                            "axes.spines.top": False, "axes.spines.right": False})
METADATA = {"Date": None, "Creator": None, "Format": None, "Type": None}

CALLED_STACK = "#3b75af"
OTHER_STACKS = "#b8b8b8"
CALL_MARK = "#d62728"
TRUTH_MARK = "#2ca02c"


def _svg(fig):
    out = io.StringIO()
    fig.savefig(out, format="svg", metadata=METADATA)
    return out.getvalue()


def sample_totals(samples, with_locus, without_locus):
    """Bar chart of the pairs of every sample, split into pairs with and without a locus."""
    width = min(24.0, max(5.0, 0.09 * len(samples) + 1.5))
    fig = Figure(figsize=(width, 2.4), layout="constrained")
    ax = fig.add_subplot()
    x = range(len(samples))
    ax.bar(x, with_locus, width=0.8, color=CALLED_STACK, label="with a locus")
    ax.bar(x, without_locus, width=0.8, bottom=with_locus, color=OTHER_STACKS, label="without a locus")
    step = max(1, len(samples) // 60)
    ax.set_xticks(list(x)[::step], samples[::step], rotation=90)
    ax.set_xlim(-0.6, len(samples) - 0.4)
    ax.set_ylabel("read pairs")
    ax.yaxis.set_major_locator(MaxNLocator(5, integer=True))
    ax.legend(frameon=False, loc="upper right", ncols=2)
    return _svg(fig)


@dataclass
class Histogram:
    """The reads of one sample at one locus: per repeat length those of the stack the call was
    made from and those of the locus's other stacks; the called and the true alleles."""
    called: dict[int, int]
    other: dict[int, int]
    alleles: tuple[int, ...]
    truth: tuple[int, ...]


def locus_histograms(histograms):
    """SVGs of all histograms of one locus, packed as base64 of gzip-compressed JSON."""
    lengths = {n for h in histograms for n in (*h.called, *h.other, *h.alleles, *h.truth)}
    low, high = (min(lengths), max(lengths)) if lengths else (0, 1)
    fig = Figure(figsize=(2.6, 1.45))
    ax = fig.add_axes((0.17, 0.25, 0.8, 0.68))
    ax.set_xlim(low - 1.5, high + 1.5)
    ax.xaxis.set_major_locator(MaxNLocator(8, integer=True))
    ax.yaxis.set_major_locator(MaxNLocator(4, integer=True))
    ax.set_xlabel("repeat length (bases)")
    ax.set_ylabel("reads")
    svgs = []
    for h in histograms:
        xs = sorted({*h.called, *h.other})
        called = [h.called.get(n, 0) for n in xs]
        other = [h.other.get(n, 0) for n in xs]
        top = max([c + o for c, o in zip(called, other)], default=0) or 1
        artists = [ax.bar(xs, called, width=0.8, color=CALLED_STACK),
                   ax.bar(xs, other, width=0.8, bottom=called, color=OTHER_STACKS)]
        ax.set_ylim(0, top * 1.25)
        if h.alleles:
            artists += ax.plot(sorted(set(h.alleles)), [top * 1.14] * len(set(h.alleles)), "v",
                               color=CALL_MARK, markersize=5, clip_on=False)
        if h.truth:
            artists += ax.plot(sorted(set(h.truth)), [top * 1.02] * len(set(h.truth)), "o",
                               mfc="none", color=TRUTH_MARK, markersize=4, clip_on=False)
        svgs.append(_svg(fig))
        for a in artists:
            a.remove()
    packed = gzip.compress(json.dumps(svgs, separators=(",", ":")).encode(), compresslevel=9, mtime=0)
    return base64.b64encode(packed).decode("ascii")

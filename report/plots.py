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
from matplotlib.collections import PolyCollection  # noqa: E402 (the backend is chosen first)
from matplotlib.figure import Figure  # noqa: E402
from matplotlib.ticker import MaxNLocator  # noqa: E402

# Text stays text (smaller files, searchable); fixed ids and no date make the output reproducible.
# Names are shown as written: "$" in a sample name is no mathematical text.
matplotlib.rcParams.update({"svg.fonttype": "none", "svg.hashsalt": "ssr-report", "font.size": 7,
                            "text.parse_math": False, "axes.spines.top": False, "axes.spines.right": False})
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


def _bars(xs, bottoms, tops, colour):
    """Bars as one collection of rectangles: far cheaper to draw than one patch per bar."""
    return PolyCollection([((x - 0.4, b), (x - 0.4, t), (x + 0.4, t), (x + 0.4, b))
                           for x, b, t in zip(xs, bottoms, tops) if t > b],
                          facecolors=colour, edgecolors="none")


def locus_histograms(histograms):
    """SVGs of all histograms of one locus, packed as base64 of gzip-compressed JSON."""
    lengths = {n for h in histograms for n in (*h.called, *h.other, *h.alleles, *h.truth)}
    low, high = (min(lengths), max(lengths)) if lengths else (0, 1)
    fig = Figure(figsize=(2.6, 1.45))
    ax = fig.add_axes((0.15, 0.25, 0.82, 0.68))
    ax.set_autoscale_on(False)
    ax.set_xlim(low - 1.5, high + 1.5)
    # Few ticks and one axis label: text layout is most of the drawing time.
    ax.xaxis.set_major_locator(MaxNLocator(6, integer=True))
    ax.yaxis.set_major_locator(MaxNLocator(3, integer=True))
    ax.set_xlabel("repeat length (bases)")
    svgs = []
    for h in histograms:
        xs = sorted({*h.called, *h.other})
        called = [h.called.get(n, 0) for n in xs]
        stacked = [c + h.other.get(n, 0) for n, c in zip(xs, called)]
        top = max(stacked, default=0) or 1
        artists = [ax.add_collection(_bars(xs, [0] * len(xs), called, CALLED_STACK)),
                   ax.add_collection(_bars(xs, called, stacked, OTHER_STACKS))]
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

"""The report's plots as SVG: the run's bar chart drawn with matplotlib, the histograms by hand on
axes that matplotlib draws once per locus.

The histograms of one locus share one set of axes: its range of repeat lengths with ticks at the
locus's repeat unit steps, the axis labels and frame, drawn once. Each sample's histogram is that
drawing with its own bars, marks, reads scale and quality written into it as SVG elements,
which costs a few string operations where a matplotlib redraw cost most of the report's time.
The SVG of every sample of a locus goes into one gzip-compressed JSON list, which the page
unpacks when the locus is opened. reference_histogram() draws one histogram whole with
matplotlib, the plain reference that the tests hold the hand-written bars to.
"""
import base64
import gzip
import io
import json
from collections import Counter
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
    made from and those of the locus's other stacks; the called and the true alleles, and the
    call's quality and flags where the model gives them."""
    called: dict[int, int]
    other: dict[int, int]
    alleles: tuple[int, ...]
    truth: tuple[int, ...]
    quality: float | None = None
    flags: tuple[str, ...] = ()


# The histogram's figure and axes, in points (SVG user units): matplotlib's SVG is 72 per inch.
FIGURE = (2.6, 1.45)
AXES = (0.16, 0.25, 0.80, 0.62)


def repeat_ticks(low, high, unit, anchor):
    """Tick positions at repeat unit steps through anchor (a length on the alleles' lattice), at
    most about six of them: every unit, or every few units on a wide range."""
    unit = max(1, unit)
    step = unit * max(1, -(-(high - low) // (unit * 6)))
    first = anchor - ((anchor - low) // step) * step
    return list(range(first, high + 1, step)), step


def _nice_ticks(top):
    """Up to four round reads values from 0 to top."""
    raw = top / 3
    magnitude = 10 ** max(0, len(str(int(raw))) - 1)
    step = next(m * magnitude for m in (1, 2, 5, 10) if m * magnitude >= raw)
    return list(range(0, int(top) + 1, max(1, step)))


def _locus_axes(low, high, unit, anchor):
    """The figure and axes of a locus's histograms, without data."""
    fig = Figure(figsize=FIGURE)
    ax = fig.add_axes(AXES)
    ax.set_autoscale_on(False)
    ax.set_xlim(low - 1.5, high + 1.5)
    ticks, step = repeat_ticks(low, high, unit, anchor)
    ax.set_xticks(ticks)
    if step > unit:
        ax.set_xticks(list(range(ticks[0] - step, high + 1, unit)), minor=True)
        ax.set_xlim(low - 1.5, high + 1.5)
    ax.set_yticks([])
    ax.set_xlabel(f"length (bases), ticks at {unit}-base repeat units")
    ax.set_ylabel("reads", labelpad=14)
    return fig, ax


def _axes_drawing(low, high, unit, anchor):
    """The SVG of the locus's axes without data, and the axes' box in SVG units."""
    svg = _svg(_locus_axes(low, high, unit, anchor)[0])
    width, height = FIGURE[0] * 72, FIGURE[1] * 72
    left, bottom, w, h = AXES
    box = (left * width, height - (bottom + h) * height, w * width, h * height)  # x, y (top), width, height
    return svg, box, (low - 1.5, high + 1.5)


def _number(v):
    return f"{v:.2f}".rstrip("0").rstrip(".")


def _histogram_elements(h, box, xlim):
    """The SVG elements of one sample's histogram on the locus's axes."""
    x0, y0, w, hh = box
    bottom = y0 + hh
    xs = sorted({*h.called, *h.other})
    called = [h.called.get(n, 0) for n in xs]
    stacked = [c + h.other.get(n, 0) for n, c in zip(xs, called)]
    top = max(stacked, default=0) or 1
    ymax = top * 1.25

    def px(x):
        return x0 + (x - xlim[0]) / (xlim[1] - xlim[0]) * w

    def py(v):
        return bottom - v / ymax * hh

    bar = 0.8 / (xlim[1] - xlim[0]) * w
    out = []
    for colour, lows, highs in ((CALLED_STACK, [0] * len(xs), called), (OTHER_STACKS, called, stacked)):
        d = "".join(f"M{_number(px(x) - bar / 2)} {_number(py(b))}h{_number(bar)}V{_number(py(t))}h{_number(-bar)}z"
                    for x, b, t in zip(xs, lows, highs) if t > b)
        if d:
            out.append(f'<path class="bars" d="{d}" fill="{colour}"/>')
    for v in _nice_ticks(ymax):
        y = _number(py(v))
        out.append(f'<path d="M{_number(x0)} {y}h-3" stroke="#000" stroke-width="0.8"/>'
                   f'<text class="ytick" x="{_number(x0 - 4)}" y="{y}" font-size="7" text-anchor="end" '
                   f'dominant-baseline="middle">{v}</text>')
    for x in sorted(set(h.alleles)):
        cx, cy = px(x), py(top * 1.14)
        out.append(f'<path class="call" d="M{_number(cx - 3)} {_number(cy - 3)}h6l-3 5z" fill="{CALL_MARK}"/>')
    for x in sorted(set(h.truth)):
        out.append(f'<circle class="truth" cx="{_number(px(x))}" cy="{_number(py(top * 1.02))}" r="2" fill="none" '
                   f'stroke="{TRUTH_MARK}"/>')
    if h.quality is not None or h.flags:
        text = " ".join(([f"quality {h.quality:g}"] if h.quality is not None else []) + list(h.flags))
        out.append(f'<text class="quality" x="{_number(x0 + w)}" y="{_number(y0 - 2)}" font-size="7" '
                   f'text-anchor="end">{text}</text>')
    return "".join(out)


def locus_histograms(histograms, unit=1):
    """SVGs of all histograms of one locus (unit: its repeat unit in bases), packed as base64 of
    gzip-compressed JSON."""
    lengths = {n for h in histograms for n in (*h.called, *h.other, *h.alleles, *h.truth)}
    low, high = (min(lengths), max(lengths)) if lengths else (0, 1)
    anchors = Counter(a for h in histograms for a in h.alleles)
    anchor = anchors.most_common(1)[0][0] if anchors else low
    svg, box, xlim = _axes_drawing(low, high, unit, anchor)
    end = svg.rindex("</svg>")
    head, tail = svg[:end], svg[end:]
    svgs = [head + _histogram_elements(h, box, xlim) + tail for h in histograms]
    packed = gzip.compress(json.dumps(svgs, separators=(",", ":")).encode(), compresslevel=9, mtime=0)
    return base64.b64encode(packed).decode("ascii")


def reference_histogram(h, low, high, unit, anchor):
    """One histogram drawn whole by matplotlib, bars as rectangles in data coordinates: the plain
    reference that the hand-written bars are tested against."""
    fig, ax = _locus_axes(low, high, unit, anchor)
    xs = sorted({*h.called, *h.other})
    called = [h.called.get(n, 0) for n in xs]
    stacked = [c + h.other.get(n, 0) for n, c in zip(xs, called)]
    ax.set_ylim(0, (max(stacked, default=0) or 1) * 1.25)
    for colour, lows, highs in ((CALLED_STACK, [0] * len(xs), called), (OTHER_STACKS, called, stacked)):
        ax.add_collection(PolyCollection([((x - 0.4, b), (x - 0.4, t), (x + 0.4, t), (x + 0.4, b))
                                          for x, b, t in zip(xs, lows, highs) if t > b],
                                         facecolors=colour, edgecolors="none"))
    return _svg(fig)

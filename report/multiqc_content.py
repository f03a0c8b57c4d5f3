"""MultiQC custom-content files, so that `multiqc OUT` shows the run next to other tools' results:

- ssr_general_stats_mqc.json: per sample the pairs, the share of them assigned to a locus and
  the number of loci called (with the model's calls also the share of the sample's loci with
  reads called at the project's quality or more), as columns of MultiQC's general statistics;
- ssr_demultiplexing_mqc.tsv: a table with one row per sample (and one for the pairs without a
  sample): pairs, pairs with and without a locus, and the pairs of every locus (hidden columns);
- ssr_input_records_mqc.tsv: a table with one row per input file of the demultiplexer: records
  read, damaged and unmated.
"""
import csv
import json
from collections import Counter

UNASSIGNED = "unassigned"


def sample_pairs(folder):
    """Pairs per sample over all runs, and those of them with a locus."""
    pairs, with_locus = Counter(), Counter()
    for d in folder.demux:
        pairs[d.sample] += d.pairs
        if d.locus != UNASSIGNED:
            with_locus[d.sample] += d.pairs
    return pairs, with_locus


def general_stats(folder):
    pairs, with_locus = sample_pairs(folder)
    called = Counter(g.sample for g in folder.genotypes if g.status == "called")
    samples = folder.samples + [s for s in pairs if s != UNASSIGNED and s not in folder.samples]
    data = {s: {"pairs": pairs[s],
                "assigned_share": round(100.0 * with_locus[s] / pairs[s], 2) if pairs[s] else 0.0,
                "loci_called": called[s]} for s in samples}
    columns = [
        {"pairs": {"title": "Pairs", "description": "Read pairs given this sample by the demultiplexer",
                   "format": "{:,.0f}", "scale": "Blues"}},
        {"assigned_share": {"title": "% locus", "description": "Share of the sample's pairs assigned to a locus",
                            "suffix": "%", "min": 0, "max": 100, "format": "{:,.1f}", "scale": "RdYlGn"}},
        {"loci_called": {"title": "Loci called", "description": f"Loci with a genotype (of {len(folder.loci)})",
                         "min": 0, "max": len(folder.loci), "format": "{:,.0f}", "scale": "RdYlGn"}},
    ]
    if folder.model:
        with_reads = Counter(g.sample for g in folder.genotypes if g.status != "no_reads")
        confident = Counter(g.sample for g in folder.genotypes if folder.confident(g) and g.quality is not None)
        for s in samples:
            data[s]["confident_share"] = round(100.0 * confident[s] / with_reads[s], 2) if with_reads[s] else 0.0
        columns.append({"confident_share": {
            "title": "% confident", "suffix": "%", "min": 0, "max": 100, "format": "{:,.1f}", "scale": "RdYlGn",
            "description": f"Share of the sample's loci with reads called at quality {folder.min_quality:g} or more"}})
    return {"id": "ssr_genotyping", "section_name": "SSR genotyping",
            "description": "Pairs per sample, the share assigned to a locus, and loci called.",
            "plot_type": "generalstats", "pconfig": columns, "data": data}


def write_general_stats(folder, path):
    with open(path, "w") as f:
        json.dump(general_stats(folder), f, indent=1)
        f.write("\n")


def write_input_records(folder, path):
    with open(path, "w", newline="") as f:
        f.write("# id: 'ssr_input_records'\n"
                "# section_name: 'SSR input records'\n"
                "# description: 'Records per input file of the demultiplexer: read, damaged and unmated.'\n"
                "# plot_type: 'table'\n"
                "# pconfig: {id: 'ssr_input_records_table', namespace: 'SSR input records'}\n")
        f.write("file\trun\trecords\tdamaged\tunmated\n")
        for i in folder.inputs:
            f.write(f"{i.file}\t{i.run}\t{i.records}\t{i.damaged}\t{i.unmated}\n")


def write_demultiplexing(folder, path):
    counts = Counter()
    for d in folder.demux:
        counts[(d.sample, d.locus)] += d.pairs
    samples = list(dict.fromkeys([*folder.samples, *(d.sample for d in folder.demux)]))
    loci = [l for l in dict.fromkeys([*folder.loci, *(d.locus for d in folder.demux)]) if l != UNASSIGNED]
    with open(path, "w", newline="") as f:
        f.write("# id: 'ssr_demultiplexing'\n"
                "# section_name: 'SSR demultiplexing'\n"
                "# description: 'Read pairs per sample: with a locus, without one, and per locus.'\n"
                "# plot_type: 'table'\n"
                "# pconfig: {id: 'ssr_demultiplexing_table', namespace: 'SSR demultiplexing'}\n")
        # JSON is YAML's flow style: one comment line carries every column's settings.
        headers = {"pairs": {"format": "{:,.0f}"}, "with_locus": {"format": "{:,.0f}"},
                   "no_locus": {"format": "{:,.0f}"}} | {l: {"format": "{:,.0f}", "hidden": True} for l in loci}
        f.write(f"# headers: {json.dumps(headers)}\n")
        out = csv.writer(f, delimiter="\t", lineterminator="\n")
        out.writerow(["sample", "pairs", "with_locus", "no_locus", *loci])
        for s in samples:
            per_locus = [counts[(s, l)] for l in loci]
            out.writerow([s, sum(per_locus) + counts[(s, UNASSIGNED)], sum(per_locus), counts[(s, UNASSIGNED)],
                          *per_locus])

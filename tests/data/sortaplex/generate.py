#!/usr/bin/env python3
"""Writes the crafted Sortaplex run in run/ and the output trees it must give, with -D off
(expected_plain/) and on (expected_uniform/). Each pair is built from a known layout (index, M13
tail, primer, insert), so the expected files follow from the design, not from a run."""
import os
import random
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
rng = random.Random(20261221)

M13F = "TGTAAAACGACGGCCAGT"
M13R = "CAGGAAACAGCTATGACC"
TAIL_RC_M13R = "GGTCATAGCTGTTTCCTG"

FWD = {"F01": "AACCGGTT", "F02": "TTGGCCAA", "F03": "GATCGATC"}
REV = {"R01": "AGAGTCTC", "R02": "CTCTGAGA"}
SAMPLES = [("S1", "F01", "R01"), ("S2", "F02", "R01"), ("S3", "F01", "R02"),
           ("S4", "F02", "R01")]  # S4 repeats S2's pair: S2 wins
LOCI = {"L1": ("GCTTAGCAGTCCATGACTGA", "TCAGGTACCTAGGCATCGAT"),
        "L2": ("CGATTGCAACGTGGATCCAT", "AGTCCGATGGCTTAACGTCA"),
        "L3": ("TTGACCATGCGTACGATGCA", "GGCATCCAGTTAGCACTGAA")}
JUNK = "GGGGGGGG"  # stands where no index can be found
LENGTH = 100


def rand(n):
    return "".join(rng.choice("ACGT") for _ in range(n))


def pad(s, length=LENGTH):
    return s + rand(length - len(s))


def qual(n):
    start = rng.randrange(41)
    return "".join(chr(33 + (start + 7 * i) % 41) for i in range(n))


# Each pair: id, R1, R2, and the truth: locus, orientation, forward index, reverse index,
# sample, primer positions (cut points) and 3' cuts.
pairs = []


def amplicon_pair(n, locus, orientation, fwd, rev, sample, r1_tail=None):
    fp, rp = LOCI[locus]
    fidx = FWD.get(fwd, JUNK) if fwd else JUNK
    ridx = REV.get(rev, JUNK) if rev else JUNK
    fread = fidx + M13F + fp
    rread = ridx + M13R + rp
    if orientation == "FR":
        r1, r2 = fread, rread
    else:
        r1, r2 = rread, fread
    keep1 = None
    if r1_tail:
        r1 = r1 + rand(40)
        keep1 = len(r1) - 26  # the cut read keeps everything in front of the tail
        r1 = r1 + r1_tail + rand(10)
    else:
        r1 = pad(r1)
    r2 = pad(r2)
    pairs.append(dict(n=n, r1=r1, r2=r2, q1=qual(len(r1)), q2=qual(len(r2)), locus=locus,
                      orientation=orientation, fwd=fwd or "", rev=rev or "",
                      sample=sample or "", cut1=26, cut2=26, keep1=keep1))


def unassigned_pair(n, r1, r2):
    pairs.append(dict(n=n, r1=r1, r2=r2, q1=qual(len(r1)), q2=qual(len(r2)), locus="",
                      orientation="", fwd="", rev="", sample="", cut1=0, cut2=0, keep1=None))


amplicon_pair(1, "L2", "FR", "F02", "R01", "S2")
amplicon_pair(2, "L1", "FR", "F01", "R01", "S1")
amplicon_pair(3, "L1", "RF", "F01", "R01", "S1")
unassigned_pair(4, rand(LENGTH), rand(LENGTH))
amplicon_pair(5, "L1", "FR", "F03", "R02", None)  # both indexes, no sample: F03--R02
amplicon_pair(6, "L2", "FR", None, "R01", None)  # forward index missing
unpaired = dict(n=7, r1=rand(LENGTH), r2=rand(LENGTH))
amplicon_pair(8, "L2", "RF", "F01", "R02", "S3")
malformed = dict(n=9, r1=rand(LENGTH), r2=rand(LENGTH))
amplicon_pair(10, "L1", "FR", "F01", "R01", "S1", r1_tail=TAIL_RC_M13R)
# L1's forward primer in R1 but L2's reverse primer in R2: no locus, both reads kept whole.
unassigned_pair(11, pad(FWD["F01"] + M13F + LOCI["L1"][0]), pad(REV["R01"] + M13R + LOCI["L2"][1]))
amplicon_pair(12, "L2", "RF", "F02", "R01", "S2")
amplicon_pair(13, "L1", "FR", "F01", "R02", "S3")
amplicon_pair(14, "L1", "RF", "F02", None, None)  # reverse index missing

ORDER = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14]


def rid(n):
    return "@M1:7:1:%d" % n


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="") as f:
        f.write(text)


def fastq_inputs():
    by_n = {p["n"]: p for p in pairs}
    r1, r2 = [], []
    for n in ORDER:
        if n == 7:
            r1.append("%s 1:N:0:1\n%s\n+\n%s\n" % (rid(7), unpaired["r1"], qual(LENGTH)))
            r2.append("%sx 2:N:0:1\n%s\n+\n%s\n" % (rid(7), unpaired["r2"], qual(LENGTH)))
        elif n == 9:
            r1.append("M1:7:1:9 1:N:0:1\n%s\n+\n%s\n" % (malformed["r1"], qual(LENGTH)))
            r2.append("%s 2:N:0:1\n%s\n+\n%s\n" % (rid(9), malformed["r2"], qual(LENGTH)))
        else:
            p = by_n[n]
            r1.append("%s 1:N:0:1\n%s\n+\n%s\n" % (rid(n), p["r1"], p["q1"]))
            r2.append("%s 2:N:0:1\n%s\n+\n%s\n" % (rid(n), p["r2"], p["q2"]))
    return "".join(r1), "".join(r2)


def trimmed(p):
    s1, q1 = p["r1"][p["cut1"]:], p["q1"][p["cut1"]:]
    if p["keep1"] is not None:
        s1, q1 = s1[:p["keep1"]], q1[:p["keep1"]]
    return (s1, q1), (p["r2"][p["cut2"]:], p["q2"][p["cut2"]:])


def stem(p):
    if not p["locus"]:
        return "loci_unassigned"
    if not p["fwd"] or not p["rev"]:
        return p["locus"] + "/unassigned"
    if p["sample"]:
        return p["locus"] + "/" + p["sample"]
    return "%s/%s--%s" % (p["locus"], p["fwd"], p["rev"])


def expected_tree(root, uniform):
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    for locus in LOCI:
        os.makedirs(os.path.join(root, locus))
        # git keeps no empty directory: a marker file, which the tree comparison skips
        open(os.path.join(root, locus, ".gitkeep"), "w").close()
    files = {}
    loaded = [p for n in ORDER for p in pairs if p["n"] == n]
    for p in loaded:
        s = stem(p)
        files.setdefault(s + ".R1.fastq", [])
        files.setdefault(s + ".R2.fastq", [])
        if uniform and not p["orientation"]:
            continue
        (s1, q1), (s2, q2) = trimmed(p)
        if uniform and p["orientation"] == "RF":
            (s1, q1), (s2, q2) = (s2, q2), (s1, q1)
        files[s + ".R1.fastq"].append("%s\n%s\n+\n%s\n" % (rid(p["n"]), s1, q1))
        files[s + ".R2.fastq"].append("%s\n%s\n+\n%s\n" % (rid(p["n"]), s2, q2))
    for name, records in files.items():
        write(os.path.join(root, name), "".join(records))
    rows = ["%s\t%s\t%s\t%s\t%s\n" % (rid(p["n"]), p["fwd"], p["rev"], p["sample"], p["locus"])
            for p in loaded]
    rows.append("total PE reads:%d\tsample assigned:%d\tforward index assigned:%d\t"
                "reverse index assigned:%d locus assigned:%d\n"
                % (len(loaded), sum(1 for p in loaded if p["sample"]),
                   sum(1 for p in loaded if p["fwd"]), sum(1 for p in loaded if p["rev"]),
                   sum(1 for p in loaded if p["locus"])))
    write(os.path.join(root, "Assigned_Summary.txt"), "".join(rows))


def main():
    run = os.path.join(HERE, "run")
    shutil.rmtree(run, ignore_errors=True)
    write(os.path.join(run, "forward_index.txt"),
          "ID\tSequence\n" + "".join("%s\t%s\n" % kv for kv in FWD.items()))
    write(os.path.join(run, "reverse_index.txt"),
          "ID\tSequence\n" + "".join("%s\t%s\n" % kv for kv in REV.items()))
    write(os.path.join(run, "samples.txt"), "".join("%s\t%s\t%s\n" % s for s in SAMPLES))
    write(os.path.join(run, "primers.txt"),
          "".join("%s\t%s\t%s\n" % (k, f, r) for k, (f, r) in LOCI.items()))
    r1, r2 = fastq_inputs()
    write(os.path.join(run, "R1.fastq"), r1)
    write(os.path.join(run, "R2.fastq"), r2)
    expected_tree(os.path.join(HERE, "expected_plain"), uniform=False)
    expected_tree(os.path.join(HERE, "expected_uniform"), uniform=True)


if __name__ == "__main__":
    main()

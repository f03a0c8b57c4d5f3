"""Sortaplex's tables as the workflow reads them: whitespace-separated tokens, line structure
not mattering, as Sortaplex itself reads them."""


def table_tokens(path):
    with open(path) as f:
        return f.read().split()


def index_names(path):
    """Names of an index table: name-sequence pairs, a first entry named id/ID being a header."""
    t = table_tokens(path)
    if len(t) >= 2 and t[0] in ("id", "ID"):
        t = t[2:]
    return [t[i] for i in range(0, len(t) - 1, 2)]


def triples(path):
    """The sample table's (sample, forward, reverse) or the primer table's (locus, forward, reverse)."""
    t = table_tokens(path)
    return [t[i:i + 3] for i in range(0, len(t) - len(t) % 3, 3)]


def unique(items):
    return list(dict.fromkeys(items))

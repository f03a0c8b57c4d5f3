"""Sortaplex's tables as the workflow reads them, with Sortaplex's own rules: a token is a run of
bytes between the ASCII blanks (space, tab, line feed, carriage return, vertical tab, form feed),
line structure not mattering; a gzip file is read inflated. Any other character, a non-breaking
space included, belongs to the token it stands in, as it does for Sortaplex, and the check of
names (check_name) refuses it with the file and line."""
import gzip
import re
import unicodedata

from program_tables import GZIP_MAGIC, TableError

TOKEN = re.compile(rb"[^ \t\n\r\v\f]+")


def read_bytes(path):
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(GZIP_MAGIC):
        return data
    try:
        return gzip.decompress(data)
    except (EOFError, gzip.BadGzipFile, OSError) as e:
        raise TableError(f"{path}: damaged gzip data: {e}") from e


def located_tokens(path):
    """The tokens of a table with their line numbers (1 for the first line), as text. Bytes that are
    not UTF-8 are kept as surrogate escapes, which check_name refuses."""
    data = read_bytes(path)
    tokens, line, position = [], 1, 0
    for match in TOKEN.finditer(data):
        line += data.count(b"\n", position, match.start())
        position = match.start()
        tokens.append((match.group().decode("utf-8", "surrogateescape"), line))
    return tokens


def table_tokens(path):
    return [text for text, _ in located_tokens(path)]


def index_entries(path):
    """(name, sequence, line) of an index table: name-sequence pairs, entries named id/ID being a
    header, as Sortaplex skips them."""
    t = located_tokens(path)
    return [(t[i][0], t[i + 1][0], t[i][1]) for i in range(0, len(t) - 1, 2) if t[i][0] not in ("id", "ID")]


def index_names(path):
    return [name for name, _, _ in index_entries(path)]


def located_triples(path):
    """(first, second, third, line) of the sample table (sample, forward, reverse index) or the
    primer table (locus, forward, reverse primer)."""
    t = located_tokens(path)
    return [(t[i][0], t[i + 1][0], t[i + 2][0], t[i][1]) for i in range(0, len(t) - len(t) % 3, 3)]


def triples(path):
    return [list(entry[:3]) for entry in located_triples(path)]


def leftover_tokens(path, size):
    """The tokens after the last complete entry of `size` tokens, with the line of the first."""
    t = located_tokens(path)
    left = t[len(t) - len(t) % size:]
    return [text for text, _ in left], (left[0][1] if left else 0)


def unique(items):
    return list(dict.fromkeys(items))


def name_fault(name, space_allowed=False, row_name=True):
    """Why the workflow cannot carry this name (it becomes a file or folder name, a Snakemake
    wildcard value and a column of tab-separated tables, a row of MultiQC's), or None."""
    if not name:
        return "is empty"
    if row_name and name.startswith("#"):
        return "begins with '#', which marks a comment line in MultiQC's tables"
    if name in (".", "..") or "/" in name:
        return "cannot contain '/' or be '.' or '..'"
    if "{" in name or "}" in name:
        return "cannot contain braces"
    for c in name:
        if 0xDC80 <= ord(c) <= 0xDCFF:
            return "is not UTF-8 text"
        if c == " " and space_allowed:
            continue
        category = unicodedata.category(c)
        if category in ("Cc", "Cf") or category[0] == "Z":
            what = ("a blank" if category[0] == "Z" or c in "\t\n\r\v\f\x85" else
                    "an invisible character" if category == "Cf" else "a control character")
            return f"holds {what} (U+{ord(c):04X}{', ' + unicodedata.name(c) if unicodedata.name(c, '') else ''})"
    return None


def shown(name):
    """A name in a message, its invisible characters made visible."""
    return repr(name)

/*
 * Turns the text of the index, primer and sample tables into lists of records. Each parser splits
 * the text into tokens, drops an incomplete last entry, checks and moves each entry into its list,
 * and then goes over the finished list for repeats. Errors are thrown as TableError, while
 * warnings collect in a vector from the caller. The read_ functions wrap the parsers in
 * read_table(), which loads the file, prints the warnings and ends the process on an error. The
 * index tables must be parsed before the sample table, whose names are looked up in them.
 */
#include "demultiplexer/tables.h"

#include <cstdio>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "demultiplexer/run_mark.h"
#include "demultiplexer/table_checks.h"
#include "demultiplexer/table_tokens.h"
#include "toolkit/fatal.h"

namespace demultiplexer {

namespace {

// The files Sortaplex writes into the output folder itself, beside the locus directories; the
// run-in-progress mark is one of them.
bool is_top_level_name(std::string_view name) {
  // Taken from the path RunMark builds, so that the two cannot drift apart: "./x" gives "x". It is
  // static because it needs to be worked out only once.
  static const std::string run_mark = [] {
    const std::string path = RunMark::path_in(".");
    return path.substr(path.rfind('/') + 1);
  }();
  // The comparison ignores ASCII case, so "LOCI_UNASSIGNED" is taken as well.
  for (std::string_view taken :
       {std::string_view("Assigned_Summary.txt"), std::string_view("loci_unassigned"),
        std::string_view("loci_unassigned.R1.fastq"), std::string_view("loci_unassigned.R2.fastq"),
        std::string_view(run_mark)})
    if (same_file_name(name, taken)) return true;
  return false;
}
// The file of a locus directory that takes the pairs without both indexes.
constexpr std::string_view unassigned_name = "unassigned";

std::string at_line(const std::string& path, int line) {
  return path + ", line " + std::to_string(line);
}

// The number of tokens that form complete entries of `size` tokens; a trailing incomplete
// entry is left out with a warning.
std::size_t complete_tokens(const std::vector<TableToken>& tokens, std::size_t size,
                            const std::string& path, std::string_view entry,
                            TableWarnings& warnings) {
  // With 8 tokens and entries of 3, the remainder is 2: 6 tokens are complete, and the last two
  // are quoted in the warning under the line of the first of them. An empty table gives 0 and no
  // warning.
  const std::size_t complete = tokens.size() - tokens.size() % size;
  if (complete < tokens.size()) {
    std::string left;
    for (std::size_t i = complete; i < tokens.size(); ++i)
      left.append(left.empty() ? "" : " ").append(quoted(tokens[i].text));
    warnings.push_back(at_line(path, tokens[complete].line) + ": incomplete last entry " + left +
                       " ignored (" + std::string(entry) + ")");
  }
  return complete;
}

// Also changes `seq` to upper case in place, which is why the later searches for repeated
// sequences find "acgt" and "ACGT" equal.
void check_sequence(std::string& seq, std::string_view what, std::string_view owner,
                    const std::string& path, int line) {
  if (make_nucleotide_sequence(seq)) return;
  throw TableError("invalid " + std::string(what) + " " + quoted(seq) + " of " +
                   std::string(owner) + " in " + at_line(path, line) +
                   ": not a nucleotide sequence (A, C, G, T or IUPAC codes, in either case); a "
                   "column may be missing or out of place, or a header line present");
}

// The lines of the first entries by key, for the messages about later entries with the
// same key.
using FirstLines = std::unordered_map<std::string, int>;

// The line of the first entry with `key`, or 0 when this is the first (then remembered).
int first_line(FirstLines& seen, std::string key, int line) {
  // try_emplace() leaves an existing value alone, so a third entry with the key is still reported
  // against the first one. Lines start at 1, which leaves 0 free to mean that there was no earlier
  // entry.
  auto [at, inserted] = seen.try_emplace(std::move(key), line);
  return inserted ? 0 : at->second;
}

// Warns "<path>, line <line>: <before><first line><after>" when an earlier entry has `key`.
// True when it did.
bool warn_repeat(FirstLines& seen, std::string key, int line, const std::string& path,
                 const std::string& before, std::string_view after, TableWarnings& warnings) {
  // The key is remembered even when nothing is warned about, so calling this for each entry also
  // builds up the set of keys seen.
  const int first = first_line(seen, std::move(key), line);
  if (first == 0) return false;
  warnings.push_back(at_line(path, line) + ": " + before + std::to_string(first) +
                     std::string(after));
  return true;
}

// A key for two names; a tab never stands inside a token.
std::string pair_key(std::string_view a, std::string_view b) {
  // Without the separator, the names "AB" and "C" would give the same key as "A" and "BC".
  return std::string(a).append("\t").append(b);
}

// Folds ASCII letters only, as same_file_name() does, so both agree on which names are one file.
std::string lower_case(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The views point into the strings of `indexes`, so the list must outlive the set and stay
// unchanged. Matching is by exact case.
std::unordered_set<std::string_view> names_of(const IndexList& indexes) {
  std::unordered_set<std::string_view> names;
  for (const Index& index : indexes) names.insert(index.index_name);
  return names;
}

// The index names of a table by their lower-case form.
std::unordered_multimap<std::string, const Index*> by_lower_name(const IndexList& indexes) {
  // A multimap, because a repeated index name is only a warning and names may differ in case
  // alone: "F1" and "f1" both stand under "f1", each with its own pointer. The pointers are into
  // `indexes`, which must not grow or go away meanwhile.
  std::unordered_multimap<std::string, const Index*> map;
  for (const Index& index : indexes) map.emplace(lower_case(index.index_name), &index);
  return map;
}

// The return type follows from what `parse` returns, so one function serves all three kinds of
// table and keeps their error handling the same.
template <class Parse>
auto read_table(const std::string& path, std::string_view open_failure, toolkit::Console& console,
                Parse parse) {
  try {
    const toolkit::Activity reading("reading", path);
    const std::string text = read_table_text(path, open_failure, console);
    TableWarnings warnings;
    auto table = parse(text, warnings);
    // Reached only when parse() returns. When it throws, the warnings collected so far are dropped
    // and the error alone is printed.
    for (const std::string& warning : warnings) console.errf("warning: %s\n", warning.c_str());
    return table;
  } catch (const TableError& error) {
    toolkit::die(1, std::string(error.what()) + "\n");
  } catch (const std::bad_alloc&) {
    toolkit::die_out_of_memory();
  }
}

}  // namespace

IndexList parse_index_table(std::string_view text, const std::string& path,
                            TableWarnings& warnings) {
  std::vector<TableToken> tokens = split_table_tokens(text);
  const std::size_t complete =
      complete_tokens(tokens, 2, path, "an index is a name and a sequence", warnings);
  IndexList indexes;
  std::vector<int> lines;
  for (std::size_t i = 0; i < complete; i += 2) {
    TableToken& name = tokens[i];
    TableToken& seq = tokens[i + 1];
    // Must come before the checks, as the column title beside "id" would normally fail as a
    // sequence. The whole entry is skipped wherever in the table it stands.
    if (name.text == "id" || name.text == "ID") continue;
    check_path_name(name.text, "index name", path, name.line);
    check_sequence(seq.text, "sequence", "index " + quoted(name.text), path, seq.line);
    indexes.push_back(Index{std::move(name.text), std::move(seq.text)});
    // Kept in step with `indexes`: a skipped header makes an index's position differ from that of
    // its tokens, so the line could not be worked out later.
    lines.push_back(name.line);
  }
  if (indexes.empty())
    warnings.push_back(path + ": no index in the table; no pair can be assigned to a sample");
  FirstLines names;
  FirstLines seqs;
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    const Index& index = indexes[i];
    // An entry gets at most one of the two warnings. The sequence is looked up, and remembered,
    // only when the name is new.
    if (!warn_repeat(names, index.index_name, lines[i], path,
                     "index name " + quoted(index.index_name) + " is used again (first on line ",
                     ")", warnings))
      warn_repeat(seqs, index.index_seq, lines[i], path,
                  "index " + quoted(index.index_name) + " has the sequence of the index on line ",
                  "", warnings);
  }
  return indexes;
}

LocusList parse_primer_table(std::string_view text, const std::string& path,
                             TableWarnings& warnings) {
  std::vector<TableToken> tokens = split_table_tokens(text);
  const std::size_t complete = complete_tokens(
      tokens, 3, path, "a locus is a name, a forward and a reverse primer", warnings);
  LocusList loci;
  std::vector<int> lines;
  for (std::size_t i = 0; i < complete; i += 3) {
    TableToken& name = tokens[i];
    check_path_name(name.text, "locus name", path, name.line);
    // A locus name becomes a directory in the output folder, where it would collide with the files
    // written there.
    if (is_top_level_name(name.text))
      throw TableError("invalid locus name " + quoted(name.text) + " in " +
                       at_line(path, name.line) +
                       ": the name is taken by a file of the output folder itself");
    // Built before the name is moved into the list below, since both primer checks need it for
    // their messages.
    const std::string owner = "locus " + quoted(name.text);
    check_sequence(tokens[i + 1].text, "forward primer", owner, path, tokens[i + 1].line);
    check_sequence(tokens[i + 2].text, "reverse primer", owner, path, tokens[i + 2].line);
    loci.push_back(
        Locus{std::move(name.text), std::move(tokens[i + 1].text), std::move(tokens[i + 2].text)});
    lines.push_back(name.line);
  }
  // An error here, whereas an empty index or sample table is only a warning.
  if (loci.empty())
    throw TableError(path + ": no locus in the primer table; no pair could be assigned");
  FirstLines names;
  FirstLines primers;
  // The two checks are independent, unlike those for indexes, so a locus that repeats both a name
  // and a primer pair gets two warnings.
  for (std::size_t i = 0; i < loci.size(); ++i) {
    const Locus& locus = loci[i];
    warn_repeat(names, locus.locus_name, lines[i], path,
                "locus name " + quoted(locus.locus_name) + " is used again (first on line ",
                "); both loci write into one directory", warnings);
    // The order of the primers is part of the key: a locus with forward and reverse swapped is not
    // a repeat.
    warn_repeat(primers, pair_key(locus.forward_primer, locus.reverse_primer), lines[i], path,
                "locus " + quoted(locus.locus_name) + " has the primers of the locus on line ", "",
                warnings);
  }
  return loci;
}

SampleList parse_sample_table(std::string_view text, const std::string& path,
                              const IndexList& forward_indexes, const IndexList& reverse_indexes,
                              TableWarnings& warnings) {
  std::vector<TableToken> tokens = split_table_tokens(text);
  const std::size_t complete = complete_tokens(
      tokens, 3, path, "a sample is a name, a forward and a reverse index name", warnings);
  SampleList samples;
  std::vector<int> lines;
  for (std::size_t i = 0; i < complete; i += 3) {
    TableToken& name = tokens[i];
    check_path_name(name.text, "sample name", path, name.line);
    // Compared without regard to ASCII case, so "Unassigned" is refused too.
    if (same_file_name(name.text, unassigned_name))
      throw TableError("invalid sample name " + quoted(name.text) + " in " +
                       at_line(path, name.line) +
                       ": the name is taken by the files of the pairs without both indexes");
    // The two index names are stored as they stand, without check_path_name(); the loop below only
    // looks them up in the index tables.
    samples.push_back(
        Sample{std::move(name.text), std::move(tokens[i + 1].text), std::move(tokens[i + 2].text)});
    lines.push_back(name.line);
  }
  if (samples.empty())
    warnings.push_back(path +
                       ": no sample in the table; pairs with both indexes go to files named "
                       "after their index pair");

  // Index pairs by the first sample configured for them.
  FirstLines pairs;
  FirstLines names;
  const std::unordered_set<std::string_view> forward_names = names_of(forward_indexes);
  const std::unordered_set<std::string_view> reverse_names = names_of(reverse_indexes);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const Sample& sample = samples[i];
    const int line = lines[i];
    // The first call runs for each sample, so after the loop `pairs` holds every configured index
    // pair, which the last check of this function relies on. The name is looked at only when the
    // index pair is new, because a sample with a repeated pair gets no pairs of its own.
    if (!warn_repeat(
            pairs, pair_key(sample.forward_index, sample.reverse_index), line, path,
            "sample " + quoted(sample.sample_name) + " has the index pair of the sample on line ",
            ", which takes all its pairs", warnings))
      warn_repeat(names, sample.sample_name, line, path,
                  "sample name " + quoted(sample.sample_name) + " is used again (first on line ",
                  "); the pairs of both index pairs share its files", warnings);
    const struct {
      const std::unordered_set<std::string_view>& table;
      const std::string& name;
      const char* side;
    } references[] = {{forward_names, sample.forward_index, "forward"},
                      {reverse_names, sample.reverse_index, "reverse"}};
    // An empty index table is passed over, or each sample would be reported for what is one fault
    // of that table. Both sides are checked, so one sample can give two warnings.
    for (const auto& ref : references)
      if (!ref.table.empty() && !ref.table.count(ref.name))
        warnings.push_back(at_line(path, line) + ": sample " + quoted(sample.sample_name) +
                           " names " + ref.side + " index " + quoted(ref.name) + ", which the " +
                           ref.side + " index table does not hold; the sample gets no pairs");
  }

  // A sample named F--R after indexes F and R that no sample is configured for would share
  // the files of that index pair.
  const auto forward_by_name = by_lower_name(forward_indexes);
  const auto reverse_by_name = by_lower_name(reverse_indexes);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Folded to lower case because names that differ only in case can be one file, so "f1--r1"
    // collides with indexes F1 and R1.
    const std::string name = lower_case(samples[i].sample_name);
    // Index names may hold dashes themselves, so each place where "--" occurs is tried, moving on
    // by one character: "a---b" is split into "a" and "-b", then into "a-" and "b".
    for (std::size_t dash = name.find("--"); dash != std::string::npos;
         dash = name.find("--", dash + 1)) {
      auto [f_begin, f_end] = forward_by_name.equal_range(name.substr(0, dash));
      auto [r_begin, r_end] = reverse_by_name.equal_range(name.substr(dash + 2));
      // Several indexes can share a folded name, so each combination is tried. The key uses the
      // index's own spelling, because the keys in `pairs` keep the case of the sample table. A
      // pair found there has a sample of its own and raises no error.
      for (auto f = f_begin; f != f_end; ++f)
        for (auto r = r_begin; r != r_end; ++r)
          if (!pairs.count(pair_key(f->second->index_name, r->second->index_name)))
            throw TableError("invalid sample name " + quoted(samples[i].sample_name) + " in " +
                             at_line(path, lines[i]) +
                             ": the name is taken by the files of the pairs with indexes " +
                             quoted(f->second->index_name) + " and " +
                             quoted(r->second->index_name) + ", for which no sample is configured");
    }
  }
  return samples;
}

// The parser gets `path` only for its messages; the text has already been loaded by read_table().
IndexList read_index_table(const std::string& path, toolkit::Console& console) {
  return read_table(path, "can not read forwrad index file", console,
                    [&](std::string_view text, TableWarnings& warnings) {
                      return parse_index_table(text, path, warnings);
                    });
}

// The primer reader reports an unreadable file with the sample reader's message.
LocusList read_primer_table(const std::string& path, toolkit::Console& console) {
  return read_table(path, "cannot read sample config file", console,
                    [&](std::string_view text, TableWarnings& warnings) {
                      return parse_primer_table(text, path, warnings);
                    });
}

// Both index lists must be complete by now and stay unchanged during the call, as the parser holds
// views and pointers into them.
SampleList read_sample_table(const std::string& path, const IndexList& forward_indexes,
                             const IndexList& reverse_indexes, toolkit::Console& console) {
  return read_table(path, "cannot read sample config file", console,
                    [&](std::string_view text, TableWarnings& warnings) {
                      return parse_sample_table(text, path, forward_indexes, reverse_indexes,
                                                warnings);
                    });
}

}  // namespace demultiplexer

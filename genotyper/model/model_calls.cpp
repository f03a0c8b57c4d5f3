#include "genotyper/model/model_calls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "genotyper/genotype_table.h"
#include "genotyper/model/allele_region.h"
#include "genotyper/model/length_table.h"
#include "genotyper/model/locus_reads.h"
#include "genotyper/model/primer_products.h"
#include "genotyper/model/read_model.h"
#include "genotyper/model/repeat_unit.h"
#include "genotyper/sample_counts.h"
#include "genotyper/table_output.h"
#include "genotyper/table_text.h"
#include "toolkit/output_file.h"
#include "toolkit/parallel.h"

namespace genotyper {

namespace {

constexpr double kIsoalleleShare = 0.25;  // of an allele's reads, for each of two sequences
// The second sequence must pass both limits: with reads split 8 and 4 it has a third of them, yet
// 4 is below this floor and no flag is set.
constexpr std::int64_t kIsoalleleReads = 5;
constexpr std::size_t kOwnShares = 20;  // heterozygotes a locus needs to estimate its own shares

// One distinct read per catalogue entry that has hits in stacks, with its reads per sample
// (samples by their first position in the sample list).
std::vector<HitRead> collect_reads(const HitList& hits, const Catalogue& catalogue) {
  std::vector<HitRead> reads;
  const char* current = nullptr;
  for (const SsrHit& hit : hits) {
    if (hit.stack_id < 0) continue;
    if (hit.seq.data() != current) {
      current = hit.seq.data();
      HitRead& r = reads.emplace_back();
      r.seq = hit.seq;
      if (const UniqueSeq* unique = catalogue.find(hit.seq))
        // Keyed as sample_keys numbers the names of the sample list.
        for (const SampleCount& d : unique->depth) {
          r.counts.emplace_back(d.sample, d.count);
          r.total += d.count;
        }
      std::sort(r.counts.begin(), r.counts.end());
    }
    reads.back().hits.push_back({hit.start, hit.end, hit.stack_id, hit.motif});
  }
  return reads;
}

// Every distinct read of the catalogue with its hits, for loci found by their primers (a short
// allele may carry no repeat the scan finds).
std::vector<HitRead> collect_all_reads(const HitList& hits, const Catalogue& catalogue) {
  std::vector<HitRead> reads;
  reads.reserve(catalogue.size());
  std::size_t next = 0;
  for (const UniqueSeq& unique : catalogue) {
    HitRead& r = reads.emplace_back();
    r.seq = unique.seq;
    for (const SampleCount& d : unique.depth) {
      r.counts.emplace_back(d.sample, d.count);
      r.total += d.count;
    }
    std::sort(r.counts.begin(), r.counts.end());
    for (; next < hits.size() && hits[next].seq.data() == unique.seq.data(); ++next)
      if (hits[next].stack_id >= 0)
        r.hits.push_back({hits[next].start, hits[next].end, hits[next].stack_id, hits[next].motif});
  }
  return reads;
}

// Searching for the pair (sample, 0) lands on the sample's own entry, because pairs compare by
// sample first and a count is not below 0. A sample without an entry gives 0.
std::int64_t count_of(const HitRead& r, int sample) {
  const auto at =
      std::lower_bound(r.counts.begin(), r.counts.end(), std::pair<int, std::int64_t>{sample, 0});
  return at != r.counts.end() && at->first == sample ? at->second : 0;
}

struct AlleleSequences {
  std::string shown = ".";  // the most frequent sequence, flanks in lower case
  bool two_strong = false;
};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

// Splits one sample's reads of exactly this length by the text of their region. Flanks are not
// part of the key, so reads that differ only there count as one sequence, shown with the flanks of
// the first such read. The map keys view the strings held in the locus, which must outlive the
// map.
AlleleSequences sequences_of(const MeasuredLocus& locus, int sample, int length) {
  std::map<std::string_view, std::pair<std::int64_t, const MeasuredRead*>> by_region;
  std::int64_t total = 0;
  for (const MeasuredRead& m : locus.reads) {
    if (m.length != length) continue;
    const std::int64_t n = count_of(*m.read, sample);
    if (n == 0) continue;
    auto& slot = by_region[m.region];
    if (slot.second == nullptr) slot.second = &m;
    slot.first += n;
    total += n;
  }
  AlleleSequences out;
  std::int64_t first = 0, second = 0;
  const MeasuredRead* best = nullptr;
  // Keeps the two largest counts in one pass: counts 4, 9, 7 leave first at 9 and second at 7, the
  // 4 having been moved down and then replaced. On a tie the sequence that sorts first stays the
  // one shown.
  for (const auto& [region, slot] : by_region) {
    if (slot.first > first) {
      second = first;
      first = slot.first, best = slot.second;
    } else if (slot.first > second) {
      second = slot.first;
    }
  }
  if (best) out.shown = lower(best->left) + best->region + lower(best->right);
  // The share is taken of all reads of this length, further sequences included. With 20 and 10
  // reads the second passes, as 10 is at least 5 and at least 7.5.
  out.two_strong = second >= kIsoalleleReads &&
                   static_cast<double>(second) >= kIsoalleleShare * static_cast<double>(total);
  return out;
}

const char* status_name(CallStatus s) {
  switch (s) {
    case CallStatus::Called: return "called";
    case CallStatus::LowDepth: return "low_depth";
    case CallStatus::LowQuality: return "low_quality";
    default: return "many_alleles";
  }
}

std::string flag_names(unsigned flags) {
  static constexpr std::pair<unsigned, const char*> kNames[] = {
      {kLowDepth, "low_depth"},
      {kManyAlleles, "many_alleles"},
      {kUnexplainedPeaks, "unexplained_peaks"},
      {kIsoalleles, "isoalleles"},
      {kLongAllele, "long_allele"}};
  std::string out;
  for (const auto& [bit, name] : kNames)
    if (flags & bit) {
      if (!out.empty()) out += ',';
      out += name;
    }
  return out.empty() ? "." : out;
}

std::string fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

struct LocusResult {
  std::int64_t stack_id;
  std::vector<std::int64_t> stacks;
  MeasuredLocus measured;
  LocusCounts counts;
  LocusCalls calls;
  std::vector<AlleleSequences> first, second;  // per sample
  std::int64_t reads = 0;
  // With a primer table: the locus's name (a second product's with ".2", ".3"), what it is,
  // and per sample the reads that end before the reverse primer.
  std::string locus = ".";
  std::string product = ".";
  std::vector<std::int64_t> censored;
  std::int64_t censored_reads = -1, short_reads = -1, other_reads = -1;  // -1: not known
  // "primers": alleles are amplicon lengths; "anchors": lengths between anchors in the flanks.
  std::string measured_between = "anchors";
};

std::string count_or_dot(std::int64_t n) { return n < 0 ? "." : std::to_string(n); }

TableOutput open_model_table(const std::string& path, toolkit::Console& console) {
  return open_table(path, "Can not create output file, the results will output to stdout", true,
                    console);
}

bool write_calls(const std::vector<LocusResult>& loci, const std::vector<std::string>& sample_names,
                 const std::vector<std::int32_t>& column, const std::string& path,
                 toolkit::Console& console) {
  TableOutput table = open_model_table(path, console);
  toolkit::OutputFile* out = table.out.get();
  out->write(
      "stack\tsample\tallele1\tallele2\treads1\treads2\tdepth\tquality\tcall\tflags\tsequence1\tseq"
      "uence2\tlocus\n");
  std::string line;
  for (const LocusResult& l : loci)
    for (std::size_t i = 0; i < sample_names.size(); ++i) {
      const auto s = static_cast<std::size_t>(column[i]);
      const SampleCall& c = l.calls.calls[s];
      line.clear();
      append_number(line, l.stack_id);
      line += '\t' + sample_names[i] + '\t';
      append_number(line, c.allele1);
      line += '\t';
      append_number(line, c.allele2);
      line += '\t';
      append_number(line, c.reads1);
      line += '\t';
      append_number(line, c.reads2);
      line += '\t';
      append_number(line, c.depth);
      line += '\t';
      line += c.depth ? fixed(c.quality, 0) : "0";
      line += '\t';
      line += status_name(c.status);
      line += '\t' + flag_names(c.flags) + '\t' + l.first[s].shown + '\t' + l.second[s].shown +
              '\t' + l.locus + '\n';
      out->write(line);
    }
  out->close();
  return table.to_file;
}

bool write_loci(const std::vector<LocusResult>& loci, const std::string& path,
                toolkit::Console& console) {
  TableOutput table = open_model_table(path, console);
  toolkit::OutputFile* out = table.out.get();
  out->write(
      "stack\tstacks\tmotif\tleft_flank\tright_flank\treads\tminus_one\tminus_two\tplus_"
      "one\tbackground\t"
      "balance\tconcentration\tunit\tstutter_spread\tlocus\tproduct\tcensored_reads\tshort_"
      "products\tother_products\tmeasured_between\n");
  std::string line;
  for (const LocusResult& l : loci) {
    line.clear();
    append_number(line, l.stack_id);
    line += '\t';
    for (std::size_t k = 0; k < l.stacks.size(); ++k) {
      if (k) line += ',';
      append_number(line, l.stacks[k]);
    }
    line += '\t' + l.measured.motif + '\t' + l.measured.left_flank + '\t' + l.measured.right_flank +
            '\t';
    append_number(line, l.reads);
    const ReadModel& m = l.calls.model;
    line += '\t' + fixed(m.minus_one, 4) + '\t' + fixed(m.minus_two, 4) + '\t' +
            fixed(m.plus_one, 4) + '\t' + fixed(m.background, 4) + '\t' + fixed(m.balance, 3) +
            '\t' + fixed(m.concentration, 1) + '\t';
    append_number(line, l.counts.unit);
    line += '\t' + fixed(m.stutter_spread, 2) + '\t' + l.locus + '\t' + l.product + '\t' +
            count_or_dot(l.censored_reads) + '\t' + count_or_dot(l.short_reads) + '\t' +
            count_or_dot(l.other_reads) + '\t' + l.measured_between + '\n';
    out->write(line);
  }
  out->close();
  return table.to_file;
}

void count_lengths(LocusResult& result, const std::vector<const HitRead*>& locus_reads,
                   const std::vector<std::int64_t>& region_stacks, std::size_t nsamples);

LocusResult measure_one(const std::vector<std::int64_t>& stacks, const std::vector<HitRead>& reads,
                        const std::vector<std::vector<std::size_t>>& reads_of_stack,
                        const std::vector<const HitRead*>& without_hits, std::size_t nsamples) {
  LocusResult result;
  result.stack_id = stacks.front();
  result.stacks = stacks;
  std::vector<std::size_t> members;
  for (std::int64_t s : stacks)
    for (std::size_t r : reads_of_stack[static_cast<std::size_t>(s)]) members.push_back(r);
  std::sort(members.begin(), members.end());
  members.erase(std::unique(members.begin(), members.end()), members.end());
  std::vector<const HitRead*> locus_reads;
  locus_reads.reserve(members.size());
  for (std::size_t r : members) locus_reads.push_back(&reads[r]);
  locus_reads.insert(locus_reads.end(), without_hits.begin(), without_hits.end());
  const std::vector<std::int64_t> region_stacks = variable_stacks(locus_reads, stacks);
  result.measured = measure_locus(locus_reads, region_stacks);
  count_lengths(result, locus_reads, region_stacks, nsamples);
  result.censored.assign(nsamples, 0);
  result.censored_reads = 0;
  for (const HitRead* r : result.measured.censored) {
    result.censored_reads += r->total;
    for (const auto& [sample, n] : r->counts)
      result.censored[static_cast<std::size_t>(sample)] += n;
  }
  // The reads that start like the locus's and carry no repeat nor its flanks: shorter than its
  // shortest measured read (primer dimers and other short products), or other products.
  std::unordered_set<const HitRead*> measured;
  std::size_t shortest = std::numeric_limits<std::size_t>::max();
  for (const MeasuredRead& m : result.measured.reads) {
    measured.insert(m.read);
    shortest = std::min(shortest, m.read->seq.size());
  }
  result.short_reads = result.other_reads = 0;
  for (const HitRead* r : without_hits)
    if (!measured.count(r))
      (r->seq.size() < shortest ? result.short_reads : result.other_reads) += r->total;
  return result;
}

// The stacks the reads hit, those hit by a fifth of them at least, and the most-hit one (-1: none).
struct StacksHit {
  std::vector<std::int64_t> all, strong;
  std::int64_t top = -1;
};
StacksHit stacks_hit(const std::vector<const HitRead*>& reads) {
  std::map<std::int64_t, std::int64_t> stack_reads;
  std::int64_t total = 0;
  for (const HitRead* r : reads) {
    total += r->total;
    std::set<std::int64_t> in_read;
    for (const ReadHit& h : r->hits) in_read.insert(h.stack);
    for (std::int64_t st : in_read) stack_reads[st] += r->total;
  }
  StacksHit out;
  std::int64_t top_reads = 0;
  for (const auto& [st, n] : stack_reads) {
    out.all.push_back(st);
    if (5 * n >= total) out.strong.push_back(st);
    if (n > top_reads) out.top = st, top_reads = n;
  }
  return out;
}

// Reads measured between the locus's anchors whose flanks beside the region are another's (at
// most the anchors' two differing bases, but more over the flanks shown): a second product of the
// same primers, each group of them a locus of its own. `main` keeps the rest.
std::vector<LocusResult> split_by_flanks(LocusResult& main, std::size_t nsamples) {
  std::vector<std::string> keys;
  std::vector<const HitRead*> reads;
  keys.reserve(main.measured.reads.size());
  reads.reserve(main.measured.reads.size());
  // Each flank reversed, so that the keys compare the bases nearest the region first (the shown
  // flanks are shorter where a read starts or ends close to the region).
  for (const MeasuredRead& m : main.measured.reads) {
    keys.push_back(std::string(m.left.rbegin(), m.left.rend()) + '|' +
                   std::string(m.right.rbegin(), m.right.rend()));
    reads.push_back(m.read);
  }
  const FlankGroups groups = group_by_flanks(keys, reads, nsamples);
  std::vector<LocusResult> out;
  if (groups.products <= 1) return out;
  std::vector<MeasuredLocus> parts(static_cast<std::size_t>(groups.products));
  for (std::size_t i = 0; i < keys.size(); ++i)
    parts[static_cast<std::size_t>(std::max(0, groups.product[i]))].reads.push_back(
        std::move(main.measured.reads[i]));
  for (std::size_t k = 0; k < parts.size(); ++k) {
    LocusResult part;
    LocusResult& r = k == 0 ? main : part;
    r.measured.reads = std::move(parts[k].reads);
    std::vector<const HitRead*> part_reads;
    for (const MeasuredRead& m : r.measured.reads) part_reads.push_back(m.read);
    const StacksHit hit = stacks_hit(part_reads);
    if (k > 0) {
      r.measured.motif = main.measured.motif;
      const MeasuredRead* top = nullptr;
      for (const MeasuredRead& m : r.measured.reads)
        if (!top || m.read->total > top->read->total) top = &m;
      r.measured.left_flank = top->left;
      r.measured.right_flank = top->right;
      r.stacks = hit.strong.empty() ? main.stacks : hit.strong;
      r.stack_id = hit.top >= 0 ? hit.top : main.stack_id;
      r.product = "second_product_of:" + std::to_string(main.stack_id);
      r.short_reads = r.other_reads = 0;
    }
    r.counts = {};
    r.reads = 0;
    count_lengths(r, part_reads, hit.all.empty() ? hit.all : variable_stacks(part_reads, hit.all),
                  nsamples);
    if (k > 0) out.push_back(std::move(part));
  }
  return out;
}

// The locus of `stacks`, and a second product of the same primers where stacks joined to it by
// their first bases hold reads that its flanks do not measure (their own flanks): those stacks
// are measured as a locus of their own.
std::vector<LocusResult> measure_products(
    const std::vector<std::int64_t>& stacks, const std::vector<HitRead>& reads,
    const std::vector<std::vector<std::size_t>>& reads_of_stack,
    const std::vector<const HitRead*>& without_hits, std::size_t nsamples) {
  constexpr double kUnmeasured = 0.1;     // of a stack's reads, at most, for it to split off
  constexpr double kProductShare = 0.05;  // of the locus's reads, at least
  std::vector<LocusResult> out;
  out.push_back(measure_one(stacks, reads, reads_of_stack, without_hits, nsamples));
  std::vector<LocusResult> by_flanks = split_by_flanks(out.front(), nsamples);
  for (LocusResult& r : by_flanks) out.push_back(std::move(r));
  LocusResult& main = out.front();
  std::unordered_set<const HitRead*> measured;
  for (const LocusResult& product : out)
    for (const MeasuredRead& m : product.measured.reads) measured.insert(m.read);
  std::vector<std::int64_t> kept, apart;
  for (std::int64_t s : stacks) {
    std::int64_t total = 0, in = 0;
    for (std::size_t r : reads_of_stack[static_cast<std::size_t>(s)]) {
      total += reads[r].total;
      if (measured.count(&reads[r])) in += reads[r].total;
    }
    const bool own = static_cast<double>(in) <= kUnmeasured * static_cast<double>(total) &&
                     static_cast<double>(total) >=
                         kProductShare * static_cast<double>(std::max<std::int64_t>(1, main.reads));
    (own ? apart : kept).push_back(s);
  }
  if (!apart.empty() && !kept.empty()) {
    main.stacks = kept;
    main.stack_id = kept.front();
    // The stacks apart may hold more than one product themselves.
    for (LocusResult& r : measure_products(apart, reads, reads_of_stack, {}, nsamples))
      if (r.reads > 0) out.push_back(std::move(r));
  }
  const std::string of = "second_product_of:" + std::to_string(out.front().stack_id);
  for (std::size_t k = 1; k < out.size(); ++k) out[k].product = of;
  return out;
}

// Loci whose reads mostly start alike are products of the same primers: the one of fewer reads
// is marked a second product of the other.
void mark_second_products(std::vector<LocusResult>& loci) {
  std::unordered_map<std::string_view, std::size_t> first;  // prefix -> locus of most reads
  std::vector<std::string_view> prefix(loci.size());
  for (std::size_t l = 0; l < loci.size(); ++l) {
    std::unordered_map<std::string_view, std::int64_t> by_prefix;
    std::int64_t total = 0;
    for (const MeasuredRead& m : loci[l].measured.reads) {
      total += m.read->total;
      if (m.read->seq.size() >= kPrefixLength)
        by_prefix[m.read->seq.substr(0, kPrefixLength)] += m.read->total;
    }
    for (const auto& [p, n] : by_prefix)
      if (2 * n > total) prefix[l] = p;
    if (prefix[l].empty()) continue;
    const auto [at, added] = first.emplace(prefix[l], l);
    if (!added && loci[l].reads > loci[at->second].reads) at->second = l;
  }
  for (std::size_t l = 0; l < loci.size(); ++l) {
    if (prefix[l].empty()) continue;
    const std::size_t main = first[prefix[l]];
    if (main != l && loci[l].product == ".")
      loci[l].product = "second_product_of:" + std::to_string(loci[main].stack_id);
  }
}

// The reads of each measured length per sample, and the repeat unit.
void count_lengths(LocusResult& result, const std::vector<const HitRead*>& locus_reads,
                   const std::vector<std::int64_t>& region_stacks, std::size_t nsamples) {
  LocusCounts& counts = result.counts;
  for (const MeasuredRead& m : result.measured.reads) counts.lengths.push_back(m.length);
  std::sort(counts.lengths.begin(), counts.lengths.end());
  counts.lengths.erase(std::unique(counts.lengths.begin(), counts.lengths.end()),
                       counts.lengths.end());
  counts.counts.assign(nsamples, std::vector<std::int64_t>(counts.lengths.size(), 0));
  for (const MeasuredRead& m : result.measured.reads) {
    const auto j = static_cast<std::size_t>(
        std::lower_bound(counts.lengths.begin(), counts.lengths.end(), m.length) -
        counts.lengths.begin());
    for (const auto& [sample, n] : m.read->counts)
      counts.counts[static_cast<std::size_t>(sample)][j] += n;
    result.reads += m.read->total;
  }
  counts.unit = repeat_unit(repeat_periodicity(locus_reads, region_stacks), counts,
                            inserted_period(result.measured, counts));
}

// The loci of a primer table, each product its own locus, in table order. A locus carries the
// number of the stack most of its reads hit, or one above every stack where that is taken or
// none is hit. The entries whose reads too seldom reach the reverse primer go to `unspanned`
// instead.
std::vector<LocusResult> measure_primer_loci(const std::vector<HitRead>& reads,
                                             const PrimerTable& primers, std::size_t nsamples,
                                             std::int64_t min_depth,
                                             std::vector<std::size_t>& unspanned,
                                             std::int64_t& unmatched) {
  const std::vector<PrimerLocus> loci = measure_by_primers(reads, primers, nsamples, unmatched);
  std::int64_t next_id = 0;
  for (const HitRead& r : reads)
    for (const ReadHit& h : r.hits) next_id = std::max(next_id, h.stack + 1);
  std::set<std::int64_t> taken;
  std::vector<LocusResult> out;
  for (const PrimerLocus& pl : loci) {
    if (pl.spanning_reads < kSpanningReads) {
      unspanned.push_back(pl.primer);
      continue;
    }
    for (std::size_t k = 0; k < pl.products.size(); ++k) {
      const PrimerProduct& product = pl.products[k];
      LocusResult result;
      result.measured = product.measured;
      std::map<std::int64_t, std::int64_t> stack_reads;
      std::int64_t reads_in = 0;
      for (const HitRead* r : product.reads) {
        reads_in += r->total;
        std::set<std::int64_t> in_read;
        for (const ReadHit& h : r->hits) in_read.insert(h.stack);
        for (std::int64_t st : in_read) stack_reads[st] += r->total;
      }
      if (reads_in < std::max<std::int64_t>(1, min_depth)) continue;
      std::int64_t top = -1, top_reads = 0;
      for (const auto& [st, n] : stack_reads) {
        if (5 * n >= reads_in) result.stacks.push_back(st);
        if (n > top_reads) top = st, top_reads = n;
      }
      result.stack_id = top >= 0 && !taken.count(top) ? top : next_id++;
      taken.insert(result.stack_id);
      if (result.stacks.empty()) result.stacks.push_back(result.stack_id);
      const std::string& name = primers[pl.primer].locus;
      result.locus = k == 0 ? name : name + "." + std::to_string(k + 1);
      result.product = k == 0 ? "locus" : "second_product_of:" + name;
      std::vector<std::int64_t> hit_stacks;
      hit_stacks.reserve(stack_reads.size());
      for (const auto& [st, n] : stack_reads) hit_stacks.push_back(st);
      const std::vector<std::int64_t> region_stacks =
          hit_stacks.empty() ? hit_stacks : variable_stacks(product.reads, hit_stacks);
      count_lengths(result, product.reads, region_stacks, nsamples);
      if (k == 0) {
        result.censored = pl.censored;
        result.censored_reads = pl.censored_reads;
        result.short_reads = pl.short_reads;
        result.other_reads = pl.other_reads;
      }
      result.measured_between = "primers";
      out.push_back(std::move(result));
    }
  }
  return out;
}

// Per locus, the reads without a repeat hit (an allele too short for the repeat scan) that start
// like most of the locus's reads: its amplicon's first bases, where no other locus starts so.
// `store` receives those reads.
std::vector<std::vector<const HitRead*>> reads_by_prefix(
    const std::vector<const std::vector<std::int64_t>*>& loci, const std::vector<HitRead>& reads,
    const std::vector<std::vector<std::size_t>>& reads_of_stack, const Catalogue& catalogue,
    std::vector<HitRead>& store) {
  std::unordered_map<std::string_view, std::size_t> locus_of;  // prefix -> locus
  std::unordered_set<std::string_view> shared;
  std::unordered_set<const char*> with_hits;
  for (const HitRead& r : reads) with_hits.insert(r.seq.data());
  for (std::size_t l = 0; l < loci.size(); ++l) {
    std::set<std::size_t> members;
    for (std::int64_t s : *loci[l])
      for (std::size_t r : reads_of_stack[static_cast<std::size_t>(s)]) members.insert(r);
    std::unordered_map<std::string_view, std::int64_t> by_prefix;
    std::int64_t total = 0;
    for (std::size_t r : members) {
      total += reads[r].total;
      if (reads[r].seq.size() >= kPrefixLength)
        by_prefix[reads[r].seq.substr(0, kPrefixLength)] += reads[r].total;
    }
    for (const auto& [prefix, n] : by_prefix)
      if (2 * n > total && !locus_of.emplace(prefix, l).second) shared.insert(prefix);
  }
  for (std::string_view prefix : shared) locus_of.erase(prefix);
  std::vector<std::size_t> locus_index;
  for (const UniqueSeq& unique : catalogue) {
    if (unique.seq.size() < kPrefixLength || with_hits.count(unique.seq.data())) continue;
    const auto at = locus_of.find(std::string_view(unique.seq).substr(0, kPrefixLength));
    if (at == locus_of.end()) continue;
    HitRead& r = store.emplace_back();
    r.seq = unique.seq;
    for (const SampleCount& d : unique.depth) {
      r.counts.emplace_back(d.sample, d.count);
      r.total += d.count;
    }
    std::sort(r.counts.begin(), r.counts.end());
    locus_index.push_back(at->second);
  }
  std::vector<std::vector<const HitRead*>> out(loci.size());
  for (std::size_t i = 0; i < store.size(); ++i) out[locus_index[i]].push_back(&store[i]);
  return out;
}

// The calls of one measured locus.
void call_one(LocusResult& result, const ModelSettings& settings, const ShareSpread* shares) {
  result.calls =
      call_locus(result.counts, CallSettings{settings.min_depth, settings.min_quality}, shares);
}

// A sample with many reads that end before the reverse primer may carry an allele longer than
// its reads: it is flagged and not called.
void mark_censored(LocusResult& result) {
  constexpr double kCensoredShare = 0.15;
  constexpr std::int64_t kCensoredReads = 3;
  for (std::size_t s = 0; s < result.censored.size() && s < result.calls.calls.size(); ++s) {
    SampleCall& c = result.calls.calls[s];
    const std::int64_t n = result.censored[s];
    if (n < kCensoredReads ||
        static_cast<double>(n) < kCensoredShare * static_cast<double>(n + c.depth))
      continue;
    c.flags |= kLongAllele;
    if (c.status == CallStatus::Called) c.status = CallStatus::LowQuality;
  }
}

// The most-read sequence of each called allele, and the isoallele flag.
void add_sequences(LocusResult& result) {
  mark_censored(result);
  const std::size_t nsamples = result.counts.counts.size();
  result.first.resize(nsamples);
  result.second.resize(nsamples);
  for (std::size_t s = 0; s < nsamples; ++s) {
    SampleCall& c = result.calls.calls[s];
    if (c.depth == 0) continue;
    result.first[s] = sequences_of(result.measured, static_cast<int>(s), c.allele1);
    result.second[s] = c.allele2 == c.allele1
                           ? result.first[s]
                           : sequences_of(result.measured, static_cast<int>(s), c.allele2);
    if (result.first[s].two_strong || result.second[s].two_strong) c.flags |= kIsoalleles;
  }
}

// Reads that start with no forward primer of the table are left out, and said so; a share that
// large suggests the table is not the run's.
void report_unmatched(const std::vector<HitRead>& reads, std::int64_t unmatched,
                      toolkit::Console& console) {
  constexpr double kWarnShare = 0.05;
  if (unmatched == 0) return;
  std::int64_t total = 0;
  for (const HitRead& r : reads) total += r.total;
  const double share =
      static_cast<double>(unmatched) / static_cast<double>(std::max<std::int64_t>(1, total));
  console.out(std::string(share >= kWarnShare ? "warning: " : "") + std::to_string(unmatched) +
              " of " + std::to_string(total) + " reads (" + fixed(100 * share, 1) +
              " %) start with no forward primer of the primer table and are left out\n");
}

// Loci are independent: each stage runs over them on the worker threads.
template <typename Work>
void for_each_index(std::size_t count, int threads, Work&& work) {
  toolkit::parallel_for(count, threads, 1, [&](std::size_t begin, std::size_t end, std::size_t) {
    for (std::size_t i = begin; i < end; ++i) work(i);
  });
}

// The loci of stacks merged by their first bases and shared reads, measured between anchors in
// their flanks; `hitless` receives the reads without a repeat hit that join a locus.
std::vector<LocusResult> measure_by_stacks(const std::vector<HitRead>& reads,
                                           const Catalogue& catalogue, std::size_t nsamples,
                                           const ModelSettings& settings,
                                           std::vector<HitRead>& hitless) {
  const std::vector<std::vector<std::int64_t>> loci = group_stacks(reads);
  std::vector<std::vector<std::size_t>> reads_of_stack;
  for (std::size_t r = 0; r < reads.size(); ++r)
    for (const ReadHit& h : reads[r].hits) {
      if (static_cast<std::size_t>(h.stack) >= reads_of_stack.size())
        reads_of_stack.resize(static_cast<std::size_t>(h.stack) + 1);
      auto& list = reads_of_stack[static_cast<std::size_t>(h.stack)];
      if (list.empty() || list.back() != r) list.push_back(r);
    }
  std::vector<const std::vector<std::int64_t>*> deep;
  for (const std::vector<std::int64_t>& stacks : loci) {
    std::int64_t total = 0;
    for (std::int64_t s : stacks)
      for (std::size_t r : reads_of_stack[static_cast<std::size_t>(s)]) total += reads[r].total;
    if (total >= std::max<std::int64_t>(1, settings.min_depth)) deep.push_back(&stacks);
  }
  const std::vector<std::vector<const HitRead*>> without_hits =
      reads_by_prefix(deep, reads, reads_of_stack, catalogue, hitless);
  std::vector<std::vector<LocusResult>> products(deep.size());
  for_each_index(deep.size(), settings.threads, [&](std::size_t i) {
    products[i] = measure_products(*deep[i], reads, reads_of_stack, without_hits[i], nsamples);
  });
  std::vector<LocusResult> measured;
  for (std::vector<LocusResult>& list : products)
    for (LocusResult& r : list) measured.push_back(std::move(r));
  // A second product found by its flanks may carry the number of its locus's stack: it takes one
  // above every stack's.
  std::int64_t next_id = static_cast<std::int64_t>(reads_of_stack.size());
  std::set<std::int64_t> taken;
  for (LocusResult& r : measured)
    if (!taken.insert(r.stack_id).second) taken.insert(r.stack_id = next_id++);
  std::vector<LocusResult> results;
  for (LocusResult& r : measured)
    if (r.reads > 0) results.push_back(std::move(r));
  mark_second_products(results);
  return results;
}

// Primer pairs whose reads end before the reverse primer (reads shorter than the amplicon) keep
// the loci their stacks make, measured between anchors: each such locus whose reads mostly
// start with one of those pairs' forward primer takes the pair's name (the one of most reads;
// the others are its second products, X.2, X.3, ...). A locus number already taken moves
// above every other.
void add_unspanned(std::vector<LocusResult> by_stacks, const PrimerTable& primers,
                   const std::vector<std::size_t>& unspanned, std::vector<LocusResult>& results) {
  std::vector<std::vector<LocusResult>> of_pair(primers.size());
  for (LocusResult& r : by_stacks) {
    std::vector<std::int64_t> by_primer(primers.size() + 1, 0);
    for (const MeasuredRead& m : r.measured.reads)
      by_primer[primer_of(m.read->seq, primers)] += m.read->total;
    const auto top = static_cast<std::size_t>(std::max_element(by_primer.begin(), by_primer.end()) -
                                              by_primer.begin());
    if (top < primers.size() && 2 * by_primer[top] > r.reads &&
        std::find(unspanned.begin(), unspanned.end(), top) != unspanned.end())
      of_pair[top].push_back(std::move(r));
  }
  std::set<std::int64_t> taken;
  std::int64_t next_id = 0;
  for (const LocusResult& r : results) taken.insert(r.stack_id);
  for (const std::vector<LocusResult>& list : of_pair)
    for (const LocusResult& r : list) next_id = std::max(next_id, r.stack_id + 1);
  if (!taken.empty()) next_id = std::max(next_id, *taken.rbegin() + 1);
  for (std::size_t p = 0; p < primers.size(); ++p) {
    std::vector<LocusResult>& list = of_pair[p];
    std::stable_sort(list.begin(), list.end(),
                     [](const LocusResult& a, const LocusResult& b) { return a.reads > b.reads; });
    for (std::size_t k = 0; k < list.size(); ++k) {
      LocusResult& r = list[k];
      const std::string& name = primers[p].locus;
      r.locus = k == 0 ? name : name + "." + std::to_string(k + 1);
      r.product = k == 0 ? "locus" : "second_product_of:" + name;
      if (!taken.insert(r.stack_id).second) taken.insert(r.stack_id = next_id++);
      results.push_back(std::move(r));
    }
  }
}

}  // namespace

bool write_model_calls(const HitList& hits, const Catalogue& catalogue,
                       const std::vector<std::string>& sample_names, const ModelSettings& settings,
                       const std::string& out_dir, toolkit::Console& console) {
  // The catalogue's sample keys: a name listed twice is one sample shown twice, and the keys
  // number the distinct names from 0 in list order.
  const std::vector<std::int32_t> column = sample_keys(sample_names);
  const std::size_t nsamples =
      column.empty()
          ? 0
          : static_cast<std::size_t>(*std::max_element(column.begin(), column.end())) + 1;
  std::vector<HitRead> reads, hit_reads, hitless;  // the loci's reads point into these
  std::vector<LocusResult> results;
  if (!settings.primers) {
    reads = collect_reads(hits, catalogue);
    results = measure_by_stacks(reads, catalogue, nsamples, settings, hitless);
  } else {
    reads = collect_all_reads(hits, catalogue);
    std::vector<std::size_t> unspanned;
    std::int64_t unmatched = 0;
    for (LocusResult& r : measure_primer_loci(reads, *settings.primers, nsamples,
                                              settings.min_depth, unspanned, unmatched))
      if (r.reads > 0) results.push_back(std::move(r));
    report_unmatched(reads, unmatched, console);
    if (!unspanned.empty()) {
      hit_reads = collect_reads(hits, catalogue);
      add_unspanned(measure_by_stacks(hit_reads, catalogue, nsamples, settings, hitless),
                    *settings.primers, unspanned, results);
    }
  }
  auto each = [&](std::size_t count, auto&& work) {
    for_each_index(count, settings.threads, work);
  };
  // Loci with few heterozygotes of their own take the share distribution of all loci together.
  each(results.size(), [&](std::size_t i) { call_one(results[i], settings, nullptr); });
  std::vector<std::pair<double, double>> pooled;
  std::vector<bool> own(results.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    const auto clear = clear_heterozygotes(results[i].calls, results[i].counts.unit);
    own[i] = clear.size() >= kOwnShares;
    pooled.insert(pooled.end(), clear.begin(), clear.end());
  }
  if (const std::optional<ShareSpread> all = fit_shares(pooled))
    each(results.size(), [&](std::size_t i) {
      if (!own[i]) call_one(results[i], settings, &*all);
    });
  each(results.size(), [&](std::size_t i) { add_sequences(results[i]); });

  std::vector<Genotype> genotypes;
  for (const LocusResult& l : results) {
    Genotype& g = genotypes.emplace_back();
    g.stack_id = l.stack_id;
    for (std::size_t i = 0; i < sample_names.size(); ++i) {
      const SampleCall& c = l.calls.calls[static_cast<std::size_t>(column[i])];
      if (c.status == CallStatus::Called)
        g.calls.emplace_back(c.allele1, c.allele2);
      else if (c.status == CallStatus::LowDepth)
        g.calls.emplace_back(0, 0);
      else
        g.calls.emplace_back(-2, -2);
    }
  }
  bool complete = write_genotype_table(genotypes, sample_names, out_dir + "/Genotype.txt", console);
  complete &= write_calls(results, sample_names, column, out_dir + "/Calls.tsv", console);
  complete &= write_loci(results, out_dir + "/Loci.tsv", console);
  std::vector<LengthTableLocus> lengths;
  lengths.reserve(results.size());
  for (const LocusResult& l : results) lengths.push_back({l.stack_id, &l.locus, &l.counts});
  complete &= write_length_table(lengths, sample_names, column, out_dir + "/Lengths.tsv", console);
  return complete;
}

}  // namespace genotyper

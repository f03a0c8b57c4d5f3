#include "toolkit/fastq_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace toolkit {

namespace {

constexpr InputStream::ByteSet line_breaks = make_byte_set("\r\n");

bool starts_with(const std::string* line, char c) {
  return line && !line->empty() && (*line)[0] == c;
}

// Whether a line could be a sequence line: letters only. Used to tell a damaged record's header
// from a quality line that starts with "@", for counting.
bool looks_like_sequence(const std::string* line) {
  return line && std::all_of(line->begin(), line->end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
         });
}

}  // namespace

std::string_view id_up_to_space(std::string_view header) {
  return header.substr(0, header.find(' '));
}

std::string_view mate_id(std::string_view header) {
  std::string_view id = header.substr(0, header.find_first_of(" \t"));
  // "@/1" keeps its suffix: removing it would leave no name at all.
  if (id.size() > 3 && id[id.size() - 2] == '/' && (id.back() == '1' || id.back() == '2'))
    id.remove_suffix(2);
  return id;
}

std::string_view id_after_at_up_to_blank(std::string_view header) {
  return mate_id(header).substr(header.empty() ? 0 : 1);
}

FastqReader::Opened FastqReader::open(const std::string& path, IdRule rule,
                                      GzipReadAhead read_ahead) {
  Opened opened;
  std::unique_ptr<InputStream> in = InputStream::open(path, read_ahead);
  if (!in) {
    opened.error = errno;
    return opened;
  }
  opened.reader = std::make_unique<FastqReader>(std::move(in), rule);
  return opened;
}

FastqReader::FastqReader(std::unique_ptr<InputStream> in, IdRule rule)
    : in_(std::move(in)), rule_(rule) {}

bool FastqReader::read_line(std::string& into) {
  into.clear();
  for (;;) {
    int c = in_->append_until(into, line_breaks);
    if (c == InputStream::end_of_input) return !into.empty();
    in_->get();  // the break; a run of breaks gives empty lines, which are skipped
    if (!into.empty()) return true;
  }
}

const std::string* FastqReader::line(std::size_t k) {
  while (filled_ - first_ <= k) {
    if (input_done_) return nullptr;
    if (filled_ == pool_.size()) {
      if (first_ > 0) {
        // Move the pending lines to the front; the consumed strings go behind them for reuse.
        std::rotate(pool_.begin(), pool_.begin() + static_cast<std::ptrdiff_t>(first_),
                    pool_.begin() + static_cast<std::ptrdiff_t>(filled_));
        filled_ -= first_;
        first_ = 0;
      } else {
        pool_.emplace_back();
      }
    }
    if (!read_line(pool_[filled_])) {
      input_done_ = true;
      return nullptr;
    }
    ++filled_;
  }
  return &pool_[first_ + k];
}

std::size_t FastqReader::record_lines(std::size_t k) {
  if (!starts_with(line(k), '@')) return 0;
  std::size_t at = k + 1;
  std::size_t seq_length = 0;
  for (;; ++at) {
    const std::string* l = line(at);
    if (!l) return 0;  // cut by the end of the input
    if ((*l)[0] == '+') break;
    // A header where sequence or separator should be, or a "+" inside a sequence line.
    if ((*l)[0] == '@' || l->find('+') != std::string::npos) return 0;
    seq_length += l->size();
  }
  ++at;  // the separator
  std::size_t qual_length = 0;
  bool last_starts_with_at = false;
  while (qual_length < seq_length) {
    const std::string* l = line(at++);
    if (!l) return 0;
    qual_length += l->size();
    last_starts_with_at = (*l)[0] == '@';
  }
  if (qual_length != seq_length) return 0;
  // A short quality line followed by the next record's header of just the missing length
  // would pass so far; the sequence line after it gives it away.
  if (last_starts_with_at && looks_like_sequence(line(at))) return 0;
  return at - k;
}

void FastqReader::drop(std::size_t lines) {
  first_ += lines;
  if (first_ == filled_) first_ = filled_ = 0;
}

void FastqReader::take(std::size_t lines, FastqRecord& record) {
  // The record's lines are consumed, so their strings are swapped into the record rather than
  // copied; the record's old strings go back to the pool.
  std::string* l = &pool_[first_];
  record.header.swap(l[0]);
  record.id.assign(rule_(record.header));
  std::size_t at = 1;
  std::size_t separator = 1;
  while (l[separator][0] != '+') ++separator;
  auto join = [&](std::string& into, std::size_t begin, std::size_t end) {
    if (end - begin == 1) {
      into.swap(l[begin]);
      return;
    }
    into.clear();
    for (std::size_t k = begin; k < end; ++k) into.append(l[k]);
  };
  join(record.seq, at, separator);
  join(record.qual, separator + 1, lines);
  drop(lines);
}

bool FastqReader::next(FastqRecord& record) {
  if (!line(0)) return false;
  if (std::size_t n = record_lines(0)) {
    take(n, record);
    return true;
  }
  // Damaged: go on at the next header line that starts a well-formed record. A header-like line
  // inside the skipped stretch (not right after a separator, followed by a sequence line) is
  // counted as another damaged record.
  ++damaged_;
  bool after_separator = starts_with(line(0), '+');
  drop(1);
  for (;;) {
    const std::string* l = line(0);
    if (!l) return false;
    if ((*l)[0] == '@') {
      if (std::size_t n = record_lines(0)) {
        take(n, record);
        return true;
      }
      if (!after_separator && looks_like_sequence(line(1))) ++damaged_;
    }
    after_separator = (*line(0))[0] == '+';
    drop(1);
  }
}

void FastqReader::warn_damaged(Console& console) const {
  if (damaged_ == 0) return;
  console.flush();
  console.errf("%s: %llu damaged FASTQ records skipped\n", path().c_str(),
               static_cast<unsigned long long>(damaged_));
}

}  // namespace toolkit

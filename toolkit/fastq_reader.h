// FASTQ records from a plain or gzip stream, one at a time into a caller's record whose strings
// are reused, so that a warmed reader allocates nothing per record.
//
// A record is a header line starting with "@", one or more sequence lines, a separator line
// starting with "+", and quality lines that together hold exactly as many characters as the
// sequence; the next record's header or the end of the input follows. LF, CR, CR LF and LF CR
// end lines; empty lines are ignored. A record that breaks these rules is damaged: it is
// counted and skipped, and reading goes on at the next header that starts a well-formed record.
// A record cut short by the end of the input is damaged too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/console.h"
#include "toolkit/input_stream.h"

namespace toolkit {

struct FastqRecord {
  std::string header;  // the whole header line, "@" included
  std::string id;      // the read ID, as the reader's ID rule takes it from the header
  std::string seq;     // wrapped lines joined
  std::string qual;    // as long as seq
};

// Takes the read ID out of a header line (which starts with "@").
using IdRule = std::string_view (*)(std::string_view header);
// The header up to its first space, "@" kept; a tab belongs to the ID.
std::string_view id_up_to_space(std::string_view header);
// The read ID as pairing tools take it, "@" kept: the header up to its first space or tab,
// without a trailing "/1" or "/2" (the mate's number in older read names). Sortaplex pairs by it.
std::string_view mate_id(std::string_view header);
// The same ID after "@"; Tandora's rule, so that both programs see one read under one ID.
std::string_view id_after_at_up_to_blank(std::string_view header);

class FastqReader {
 public:
  // A reader, or the errno value of a file that could not be opened (reader null).
  struct Opened {
    std::unique_ptr<FastqReader> reader;
    int error = 0;
    explicit operator bool() const { return reader != nullptr; }
  };
  // With GzipReadAhead::On a gzip file is inflated on a thread of its own (see InputStream).
  static Opened open(const std::string& path, IdRule rule,
                     GzipReadAhead read_ahead = GzipReadAhead::Off);
  FastqReader(std::unique_ptr<InputStream> in, IdRule rule);
  FastqReader(const FastqReader&) = delete;
  FastqReader& operator=(const FastqReader&) = delete;

  // The next well-formed record; false at the end of the input.
  bool next(FastqRecord& record);

  // Damaged records skipped so far.
  std::uint64_t damaged() const { return damaged_; }
  // When records were damaged: "<file>: N damaged FASTQ records skipped" on the console's
  // standard error (standard output flushed first, so that the two streams stay in order).
  void warn_damaged(Console& console) const;

  const std::string& path() const { return in_->path(); }
  InputStream& stream() { return *in_; }

 private:
  // The k-th line not yet consumed, read from the stream as needed; null past the end.
  const std::string* line(std::size_t k);
  bool read_line(std::string& into);
  // Number of lines of a well-formed record starting at pending line k; 0 if there is none.
  std::size_t record_lines(std::size_t k);
  void take(std::size_t lines, FastqRecord& record);
  void drop(std::size_t lines);

  std::unique_ptr<InputStream> in_;
  IdRule rule_;
  std::uint64_t damaged_ = 0;
  // Pending lines are pool_[first_, filled_); the strings keep their capacity for reuse.
  std::vector<std::string> pool_;
  std::size_t first_ = 0;
  std::size_t filled_ = 0;
  bool input_done_ = false;
};

}  // namespace toolkit

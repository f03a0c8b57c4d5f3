// Opens a text as an toolkit::InputStream through a temporary file, plain or gzip-compressed.
#pragma once

#include <memory>
#include <string>

#include "test_support.h"
#include "toolkit/input_stream.h"

class StreamFixture {
 public:
  enum class Form { Plain, Gzip };
  explicit StreamFixture(const std::string& content, Form form = Form::Plain,
                         toolkit::GzipEngine engine = toolkit::GzipEngine::Isal) {
    std::string path = dir_ / "input";
    if (form == Form::Gzip)
      test_support::write_gzip(path, content);
    else
      test_support::write_file(path, content);
    stream_ = toolkit::InputStream::open(path, engine);
  }
  // The reference is valid only while the fixture lives, since the fixture owns the stream.
  toolkit::InputStream& operator*() { return *stream_; }

 private:
  // Declared before stream_ so that it is built first and destroyed last: the stream is gone
  // before the directory object that its file was created under.
  test_support::TempDir dir_;
  std::unique_ptr<toolkit::InputStream> stream_;
};

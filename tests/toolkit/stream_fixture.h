// Opens a text as an InputStream through a temporary file, plain or gzip-compressed.
#pragma once

#include <memory>
#include <string>

#include "input_stream.h"
#include "test_support.h"

class StreamFixture {
 public:
  enum class Form { Plain, Gzip };
  explicit StreamFixture(const std::string& content, Form form = Form::Plain,
                         GzipEngine engine = GzipEngine::Isal) {
    std::string path = dir_ / "input";
    if (form == Form::Gzip)
      test_support::write_gzip(path, content);
    else
      test_support::write_file(path, content);
    stream_ = InputStream::open(path, engine);
  }
  InputStream& operator*() { return *stream_; }

 private:
  test_support::TempDir dir_;
  std::unique_ptr<InputStream> stream_;
};

// Helpers for tests: temporary directories, whole-file reads and writes, gzip fixtures, and
// running a built program with its standard output, standard error and exit status captured.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

// Gives tests scratch directories, file helpers and a way to run a program and collect its
// results. The function run ties them together: it sends the child's output to files in a TempDir,
// waits for the child, and reads the files into a RunResult before that directory goes away. The
// file helpers report no errors, so a failed read or write shows only in the content.
extern char** environ;

namespace test_support {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ssrtest-XXXXXX").string();
    // mkdtemp fills in the six X's inside the string itself, so path_ is set after the call, when
    // the name is final.
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    // Errors are dropped here, since an exception leaving a destructor would end the test process.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the same directory again, and the first removal would take it from the
  // object still using it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::string read_file(const std::string& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The fields of `text` between the `by` characters; no field after a last `by`.
inline std::vector<std::string> split(const std::string& text, char by) {
  // Empty fields in the middle are kept: "a,,b" gives three fields, "a,b," gives two, and an empty
  // text gives none.
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(text);
  while (std::getline(in, field, by)) out.push_back(field);
  return out;
}

inline void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// Writes `content` gzip-compressed, as `members` concatenated gzip members.
inline void write_gzip(const std::string& path, const std::string& content, int members = 1) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // The added 1 keeps the step above zero and the number of pieces within `members`: 10 bytes in 3
  // members make pieces of 4, 4 and 2 bytes.
  std::size_t piece = content.size() / static_cast<std::size_t>(members) + 1;
  // Empty content still gets one pass, which writes a single member holding no data.
  for (std::size_t at = 0; at < content.size() || (at == 0 && content.empty()); at += piece) {
    std::string part = content.substr(at, piece);
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string buffer(deflateBound(&z, part.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(part.data());
    z.avail_in = static_cast<uInt>(part.size());
    z.next_out = reinterpret_cast<Bytef*>(buffer.data());
    z.avail_out = static_cast<uInt>(buffer.size());
    deflate(&z, Z_FINISH);
    out.write(buffer.data(), static_cast<std::streamsize>(buffer.size() - z.avail_out));
    deflateEnd(&z);
    if (content.empty()) break;
  }
}

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

// Runs `argv` (argv[0] is the program path) in `workdir` (empty: the current directory).
inline RunResult run(const std::vector<std::string>& argv, const std::string& workdir = "") {
  TempDir capture;
  std::string out_path = capture / "stdout";
  std::string err_path = capture / "stderr";
  std::string script;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Output goes to files rather than pipes, so a child that prints a lot cannot block while the
  // parent sits in waitpid.
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string cwd = std::filesystem::current_path().string();
  // The child inherits the current directory, so the whole test process moves to workdir for the
  // spawn and back right after it.
  if (!workdir.empty()) std::filesystem::current_path(workdir);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  if (!workdir.empty()) std::filesystem::current_path(cwd);
  posix_spawn_file_actions_destroy(&actions);
  RunResult result;
  // The program could not be started, and status keeps its -1.
  if (rc != 0) return result;
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // A child killed by signal 9 gives 137.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

}  // namespace test_support

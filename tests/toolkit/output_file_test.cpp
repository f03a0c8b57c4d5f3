/*
 * Tests how OutputFile treats a path that is a symbolic link: refused on request, in both modes
 * and whether or not its target exists, and followed by default.
 */
#include "toolkit/output_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "test_support.h"

namespace {

using toolkit::OutputFile;

TEST(OutputFile, RefusesASymbolicLinkWhenAskedAndFollowsItOtherwise) {
  test_support::TempDir dir;
  test_support::write_file(dir / "outside", "kept\n");
  std::filesystem::create_symlink(dir / "outside", dir / "link");
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
  // Truncate would empty "outside" if the link were followed, and either mode might create
  // "nowhere"; the checks after the loop look for both effects.
  for (OutputFile::Mode mode : {OutputFile::Mode::Append, OutputFile::Mode::Truncate}) {
    for (const char* name : {"link", "dangling"}) {
      // Cleared so that the text checked below comes from this open() and not from an earlier
      // failure.
      errno = 0;
      EXPECT_EQ(OutputFile::open(dir / name, mode, OutputFile::Links::Refuse), nullptr) << name;
      EXPECT_EQ(OutputFile::open_error_text(errno, OutputFile::Links::Refuse),
                "is a symbolic link");
    }
  }
  EXPECT_EQ(test_support::read_file(dir / "outside"), "kept\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));

  auto plain = OutputFile::open(dir / "plain", OutputFile::Mode::Append, OutputFile::Links::Refuse);
  ASSERT_NE(plain, nullptr);
  plain->write("new\n");
  plain->close();
  EXPECT_EQ(test_support::read_file(dir / "plain"), "new\n");

  auto followed = OutputFile::open(dir / "link", OutputFile::Mode::Append);
  ASSERT_NE(followed, nullptr);
  followed->write("more\n");
  followed->close();
  EXPECT_EQ(test_support::read_file(dir / "outside"), "kept\nmore\n");
}

}  // namespace

// Lexical path operations of the path command group.

#include "shell/core/path_text.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

// Normalizing is purely lexical. It removes ".", empty segments and a trailing slash, and resolves
// "..". Above an absolute root, ".." is dropped ("/../.." gives "/"); in a relative path it is
// kept ("../x/.." gives ".."). An empty path gives ".". dirname_of returns the normalized parent,
// so "/a/b/../c/./d.txt" gives "/a/c". There is no extension for a leading-dot name or a trailing
// dot. In join_paths an absolute part restarts the path, empty parts are skipped, and no parts
// give ".".
TEST(PathText, NormalizeJoinAndParts) {
  struct Case {
    const char* path;
    const char* normalized;
    const char* dirname;
    const char* basename;
    std::optional<std::string> extension;
  } cases[] = {
      {"/a/b/../c/./d.txt", "/a/c/d.txt", "/a/b/../c/.", "d.txt", "txt"},
      {"a//b/", "a/b", "a", "b", std::nullopt},
      {"../x/..", "..", "../x", "..", std::nullopt},
      {"/../..", "/", "/..", "..", std::nullopt},
      {"/", "/", "/", "/", std::nullopt},
      {"", ".", ".", "", std::nullopt},
      {".hidden", ".hidden", ".", ".hidden", std::nullopt},
      {"archive.tar.gz", "archive.tar.gz", ".", "archive.tar.gz", "gz"},
      {"name.", "name.", ".", "name.", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_path(c.path), c.normalized) << c.path;
    EXPECT_EQ(dirname_of(c.path), normalize_path(c.dirname)) << c.path;
    EXPECT_EQ(basename_of(c.path), c.basename) << c.path;
    EXPECT_EQ(extension_of(c.path), c.extension) << c.path;
  }
  EXPECT_EQ(join_paths({"/a", "b", "../c"}), "/a/c");
  EXPECT_EQ(join_paths({"/a", "/b", "c"}), "/b/c");
  EXPECT_EQ(join_paths({"a", "", "b"}), "a/b");
  EXPECT_EQ(join_paths({}), ".");
}

}  // namespace
}  // namespace shell

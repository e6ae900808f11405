/*
 * Tests prepare_data_folders in death-test children. Each child sets the XDG variables, calls the
 * function and turns the verdict into its exit code, which EXPECT_EXIT then compares with 0.
 */
#include "shell/gtk/data_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace shell::gtk {
namespace {

namespace fs = std::filesystem;

// GLib reads the XDG variables once per process, so each case runs in a child of its own.
class DataFoldersDeathTest : public testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Under the threadsafe style the child reruns SetUp, so the process id gives each process its
    // own root.
    root_ = fs::temp_directory_path() / ("zav-folders-" + std::to_string(getpid()));
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(DataFoldersDeathTest, DataFolderIsCreatedWithItsParentsUnderXdgDataHome) {
  auto prepare = [&] {
    // Neither the folder nor its parents exist yet, so the check below shows creation with
    // parents.
    setenv("XDG_DATA_HOME", (root_ / "not/yet/there").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    auto result = prepare_data_folders("com.vezized.zavadavodeda");
    auto* folders = std::get_if<DataFolders>(&result);
    bool ok = folders && folders->data == root_ / "not/yet/there/com.vezized.zavadavodeda" &&
              folders->cache == root_ / "cache/com.vezized.zavadavodeda" &&
              fs::is_directory(folders->data);
    // The verdict leaves the child only as its exit code.
    std::exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(prepare(), testing::ExitedWithCode(0), "");
}

TEST_F(DataFoldersDeathTest, FileInTheWayIsAnErrorNamingTheFolder) {
  // A regular file where a directory must go makes creating file/data fail with "Not a directory".
  std::ofstream(root_ / "file") << "x";
  auto prepare = [&] {
    setenv("XDG_DATA_HOME", (root_ / "file/data").c_str(), 1);
    auto result = prepare_data_folders("com.vezized.zavadavodeda");
    auto* error = std::get_if<FolderError>(&result);
    // Printing the description lets the matcher below check its wording on stderr.
    if (error) std::fprintf(stderr, "%s\n", error->description.c_str());
    std::exit(error ? 0 : 1);
  };
  EXPECT_EXIT(prepare(), testing::ExitedWithCode(0),
              "cannot create the web view data folder .*file/data/com.vezized.zavadavodeda: Not a "
              "directory");
}

}  // namespace
}  // namespace shell::gtk

// A fresh folder under the test's temporary directory for one scope, on Linux, removed with
// everything in it when the scope ends; a folder that cannot be made fails the test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/files.h"

namespace pagewick::testing {

class ScopedFolder {
 public:
  ScopedFolder() {
    std::string pattern =
        (std::filesystem::path(::testing::TempDir()) / "pagewick-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    } else {
      ADD_FAILURE() << "no folder made from " << pattern;
    }
  }
  ~ScopedFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScopedFolder(const ScopedFolder&) = delete;
  ScopedFolder& operator=(const ScopedFolder&) = delete;

  std::string path() const { return path_.string(); }
  std::string PathOf(const std::string& name) const { return (path_ / name).string(); }
  // The names in the folder, without the folder's path.
  std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  std::string Contents(const std::string& name) const { return ReadFile(PathOf(name)); }
  void Write(const std::string& name, const std::string& bytes) const {
    WriteFile(PathOf(name), bytes);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace pagewick::testing

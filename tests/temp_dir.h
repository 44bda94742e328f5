#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace parafold::test {

// A fresh folder per test, removed afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    dir_ = std::filesystem::temp_directory_path() /
           ("parafold-test-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::filesystem::path Path(const std::filesystem::path& name) const { return dir_ / name; }

  std::filesystem::path Write(const std::filesystem::path& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }

  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // The names in the folder (or in `folder`), sorted: shows any file left behind.
  std::vector<std::string> Names() const { return NamesIn(dir_); }
  static std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Every entry under the folder, with a short print of each file's content (sizes and hashes,
  // since a failure message with whole megabytes in it helps no one): shows what a run changed.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_)) {
      const std::string name = std::filesystem::relative(entry.path(), dir_).string();
      if (entry.is_symlink()) {
        entries[name] = "link to " + std::filesystem::read_symlink(entry).string();
      } else if (entry.is_directory()) {
        entries[name] = "folder";
      } else {
        const std::string content = Read(entry.path());
        entries[name] = content.size() <= 40
                            ? content
                            : std::to_string(content.size()) + " bytes, hash " +
                                  std::to_string(std::hash<std::string>{}(content));
      }
    }
    return entries;
  }

  std::filesystem::path dir_;
};

}  // namespace parafold::test

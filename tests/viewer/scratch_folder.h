// The viewer tests' scratch folder: one per test process, named in 8.3 so
// that it is its own DOS name (a long name's alias could be renumbered
// mid-run by the folders that tests running beside it make in /tmp), and,
// where asked, the current directory while the test runs.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

class ScratchFolder {
 public:
  // `prefix`: three letters at most, so that the name stays within 8.3.
  ScratchFolder(const std::string& prefix, bool enter)
      : dir_(std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid() % 100000))) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    if (enter) {
      old_ = std::filesystem::current_path();
      std::filesystem::current_path(dir_);
    }
  }
  ~ScratchFolder() {
    if (!old_.empty()) std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Dir() const { return dir_; }

 private:
  std::filesystem::path dir_, old_;
};

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>

#include "support/rig.h"

namespace testing_support {

TempDir::TempDir() : previous_(std::filesystem::current_path()) {
#ifdef _WIN32
  // No mkdtemp: a new directory of a random name, which create_directory
  // makes only where nothing is.
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const auto candidate = std::filesystem::temp_directory_path() /
                           ("brintle-test-" + std::to_string(random() % 1000000000));
    if (std::filesystem::create_directory(candidate)) path_ = candidate;
  }
  if (path_.empty()) throw std::runtime_error("no temporary directory could be made");
#else
  std::string pattern = (std::filesystem::temp_directory_path() / "brintle-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
#endif
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  // A test may have left a read-only file or directory behind.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace testing_support

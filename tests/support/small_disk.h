// A small memory file system mounted for one test: a real full disk to fill,
// or one with too few inodes for a new file. Mounting needs privileges that
// a developer's machine or a container may not grant; a test without them
// skips.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace testing_support {

class SmallDisk {
 public:
  // Mounts a tmpfs with `options` ("size=8k", "nr_inodes=2") at `at`, made
  // when missing.
  SmallDisk(const std::filesystem::path& at, const std::string& options) : at_(at) {
    std::filesystem::create_directories(at_);
    if (::mount("tmpfs", at_.c_str(), "tmpfs", 0, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      problem_ = "cannot mount a small tmpfs here (" + std::string(std::strerror(errno)) + ")";
    }
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& problem() const { return problem_; }
  const std::filesystem::path& path() const { return at_; }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
  std::string problem_;
};

}  // namespace testing_support

#include "files.h"

#include <string>

// The page's side, in web/host.js; those marked "waits" return only when
// the page wakes the program again.
extern "C" {
int brintle_host_file_acquire(const char* name);  // waits
int brintle_host_file_keep(const char* name);     // waits
void brintle_host_file_release(const char* name);
}

namespace web {

namespace {

// The page's answers, as host.js gives them: 0 done, 1 busy, 2 full, any
// other number a failure.
memory::FileGuard::Outcome outcomeOf(int code) {
  switch (code) {
    case 0:
      return memory::FileGuard::Outcome::Done;
    case 1:
      return memory::FileGuard::Outcome::Busy;
    case 2:
      return memory::FileGuard::Outcome::Full;
    default:
      return memory::FileGuard::Outcome::Failed;
  }
}

class WebFiles final : public memory::FileGuard {
 public:
  std::string place() const override { return "this browser's storage for this page"; }
  Outcome acquire(const std::string& fileName) override {
    return outcomeOf(brintle_host_file_acquire(fileName.c_str()));
  }
  Outcome keep(const std::string& fileName) override {
    return outcomeOf(brintle_host_file_keep(fileName.c_str()));
  }
  void release(const std::string& fileName) override {
    brintle_host_file_release(fileName.c_str());
  }
};

}  // namespace

std::unique_ptr<memory::FileGuard> openWebFiles() { return std::make_unique<WebFiles>(); }

}  // namespace web

// Runs a fuzz target over saved inputs without libFuzzer, so that the corpus
// is replayed by any compiler as an ordinary test.
//
//   replay FILE_OR_DIRECTORY...
//
// Every file named, and every file below every directory named, is one input.
// A broken invariant aborts, as it does under the fuzzer; the exit status is
// 0 when every input ran, 1 when an argument could not be read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool runFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A copy of exactly the input's size, so that a read past its end is caught
  // by the address sanitizer as it is under the fuzzer.
  std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
  LLVMFuzzerTestOneInput(input.empty() ? nullptr : input.data(), input.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE_OR_DIRECTORY...\n", argv[0]);
    return 2;
  }
  // Every path is made absolute and listed before the first input runs: a
  // target may change the current directory.
  std::vector<std::filesystem::path> files;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    const std::filesystem::path arg = std::filesystem::absolute(argv[i], error);
    if (std::filesystem::is_directory(arg, error)) {
      std::vector<std::filesystem::path> found;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(arg, error)) {
        if (entry.is_regular_file()) found.push_back(entry.path());
      }
      if (error) {
        std::fprintf(stderr, "cannot list %s\n", arg.c_str());
        ok = false;
      }
      // Sorted, so that a failure is reproduced in the same order.
      std::sort(found.begin(), found.end());
      files.insert(files.end(), found.begin(), found.end());
    } else {
      files.push_back(arg);
    }
  }
  int inputs = 0;
  for (const auto& file : files) {
    ok = runFile(file) && ok;
    ++inputs;
  }
  std::printf("%d inputs replayed\n", inputs);
  return ok ? 0 : 1;
}

// How long a count of a full statement file takes, next to one plain read of
// the same file into memory: the count should cost little more than the read
// it is built on. Prints both times and their ratio; an append at the limit
// (count, write, fsync) is shown for scale.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "memory/statement_store.h"
#include "support/figure_reporter.h"
#include "support/rig.h"
#include "support/statement_file.h"

namespace {

constexpr const char* kCountName = "countStatements/32700 records";
constexpr const char* kReadName = "plain read of the whole file";
constexpr const char* kAppendName = "appendStatement/at the limit (with fsync)";

// A file of 32700 records of 60 characters each, the last slot cut after its
// text as the store leaves it.
void writeFullFile(const std::string& name) {
  const std::vector<std::string> texts(memory::kRecordLimit, std::string(60, 'S'));
  testing_support::writeFileBytes(name, testing_support::statementFileBytes(texts, ' '));
}

void countFullFile(benchmark::State& state) {
  memory::StatementStore store;
  store.fileName = "FULL";
  for (auto _ : state) benchmark::DoNotOptimize(memory::countStatements(store));
}

// The floor a count cannot go below: open, size, one read of the whole file,
// close. The buffer is made, page-aligned and touched once before timing, so
// that neither allocation, page faults nor a badly aligned copy out of the
// kernel's cache is counted against the read.
constexpr std::align_val_t kPageAlignment{4096};
struct FreeAligned {
  void operator()(unsigned char* p) const { ::operator delete[](p, kPageAlignment); }
};

void readWholeFile(benchmark::State& state) {
  const std::size_t capacity = std::size_t{memory::kRecordLimit} * memory::kSlotSize;
  std::unique_ptr<unsigned char[], FreeAligned> buffer(
      static_cast<unsigned char*>(::operator new[](capacity, kPageAlignment)));
  std::memset(buffer.get(), 0, capacity);
  for (auto _ : state) {
    int fd = open("FULL", O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0) {
      state.SkipWithError("cannot open the fixture");
      break;
    }
    const auto size = std::min(static_cast<std::size_t>(status.st_size), capacity);
    std::size_t done = 0;
    while (done < size) {
      ssize_t got = pread(fd, buffer.get() + done, size - done, static_cast<off_t>(done));
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    close(fd);
    benchmark::DoNotOptimize(buffer.get());
    benchmark::DoNotOptimize(done);
  }
}

void appendAtLimit(benchmark::State& state) {
  memory::StatementStore store;
  store.fileName = "FULL";
  for (auto _ : state) memory::appendStatement(store, std::string(60, 'S'));
}

}  // namespace

int main(int argc, char** argv) {
  testing_support::TempDir dir;
  writeFullFile("FULL");
  benchmark::RegisterBenchmark(kCountName, countFullFile)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(kReadName, readWholeFile)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(kAppendName, appendAtLimit)->Unit(benchmark::kMicrosecond);

  benchmark::Initialize(&argc, argv);
  testing_support::FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double count = 1e9 * reporter.seconds(kCountName);
  const double read = 1e9 * reporter.seconds(kReadName);
  if (count > 0 && read > 0) {
    std::printf("count of 32700 records: %.1f us, plain read of the file: %.1f us, ratio %.2f\n",
                count / 1000, read / 1000, count / read);
  }
  return 0;
}

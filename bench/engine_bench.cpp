// The dearest reply the engine can give, with a full statement file of 32700
// records: an association over 20 searchable slots that finds nothing, so
// every slot counts the file once and reads 90 records (20 counts and 1800
// reads), and then gives up with its two animations and a recollection.
//
// Runs on the test device with the thinking sounds off: the device's clock is
// virtual, so the tones' waits take no time and what is measured is the
// engine's own work (file access, drawing, printing). The parts are timed
// alone as well: the 20 counts, the 1800 reads, and 23 animations of the
// longest kind (the most an association of 20 slots shows).
//
// Prints the worst case in milliseconds next to the 50 ms it should stay under.
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "effects/thinking.h"
#include "engine/association.h"
#include "memory/statement_store.h"
#include "support/figure_reporter.h"
#include "support/rig.h"
#include "support/statement_file.h"

namespace {

constexpr const char* kReplyName = "findAssociation/20 slots, no hit, 32700 records";
constexpr const char* kCountsName = "countStatements x 20";
constexpr const char* kReadsName = "readStatement x 1800";
constexpr const char* kAnimationsName = "animateThinking x 23, 25 lines each";
constexpr int kSlots = 20;
constexpr int kReadsPerSlot = 90;
constexpr int kAnimations = kSlots + 3;  // one per slot, two giving up, one recalling

// A full file: 32700 records of 60 characters that hold none of the words
// searched for.
void writeFullFile(const std::string& name) {
  std::vector<std::string> texts;
  for (int r = 1; r <= memory::kRecordLimit; ++r) {
    std::string text = "YOU SAID SOMETHING OR OTHER ABOUT YOUR DAY NUMBER " + std::to_string(r);
    text.resize(60, 'X');
    texts.push_back(text);
  }
  testing_support::writeFileBytes(name, testing_support::statementFileBytes(texts, ' '));
}

// Twenty words that are no stop words and occur in no record.
engine::Utterance searchableSlots() {
  engine::Utterance utterance;
  for (int i = 1; i <= kSlots; ++i) {
    utterance.words[i] = "ZEBRA" + std::to_string(i);
    utterance.statement += (i > 1 ? " " : "") + utterance.words[i];
  }
  utterance.wordCount = kSlots;
  return utterance;
}

// Keeps the test device's records from growing through the run.
void forget(testing_support::Rig& rig) {
  rig.device.rows.clear();
  rig.device.tones.clear();
}

void worstCaseReply(benchmark::State& state) {
  testing_support::Rig rig("FULL", effects::SoundMode::Off);
  const engine::Utterance utterance = searchableSlots();
  for (auto _ : state) {
    auto outcome = engine::findAssociation(rig.services, rig.context, utterance);
    if (outcome != engine::AssociationOutcome::GaveUp) {
      state.SkipWithError("the search found something");
      break;
    }
    forget(rig);
  }
}

void counts(benchmark::State& state) {
  memory::StatementStore store;
  store.fileName = "FULL";
  for (auto _ : state) {
    for (int i = 0; i < kSlots; ++i) benchmark::DoNotOptimize(memory::countStatements(store));
  }
}

void reads(benchmark::State& state) {
  memory::StatementStore store;
  store.fileName = "FULL";
  console::Random random(1);
  for (auto _ : state) {
    for (int i = 0; i < kSlots * kReadsPerSlot; ++i) {
      benchmark::DoNotOptimize(
          memory::readStatement(store, random.oneOf(memory::kRecordLimit - 1)));
    }
  }
}

void animations(benchmark::State& state) {
  testing_support::Rig rig("FULL", effects::SoundMode::Off);
  // The longest burst: 25 lines.
  std::vector<double> burst = {0.99};
  for (int line = 0; line < 25; ++line) burst.insert(burst.end(), {0.5, 0.5});
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kAnimations; ++i) rig.random.script(burst);
    state.ResumeTiming();
    for (int i = 0; i < kAnimations; ++i) {
      effects::animateThinking(rig.console, rig.random, rig.display, rig.context.soundMode);
    }
    forget(rig);
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing_support::TempDir dir;
  writeFullFile("FULL");
  benchmark::RegisterBenchmark(kReplyName, worstCaseReply)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(kCountsName, counts)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(kReadsName, reads)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(kAnimationsName, animations)->Unit(benchmark::kMillisecond);

  benchmark::Initialize(&argc, argv);
  testing_support::FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double reply = 1e3 * reporter.seconds(kReplyName);
  if (reply > 0) {
    std::printf(
        "worst-case reply (20 counts, 1800 reads, 23 animations): %.2f ms (target below 50 ms);"
        " counts %.2f ms, reads %.2f ms, animations at their longest %.2f ms\n",
        reply, 1e3 * reporter.seconds(kCountsName), 1e3 * reporter.seconds(kReadsName),
        1e3 * reporter.seconds(kAnimationsName));
  }
  return 0;
}

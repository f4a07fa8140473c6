// The speakers: the SDL2 speaker on SDL's disk audio driver, whose output
// file holds every rendered sample from the clock's zero on, and the silent
// timer.

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "console/console.h"
#include "devices/sound_out.h"
#include "devices/window.h"
#include "support/rig.h"

namespace {

constexpr double kRate = 48000.0;
constexpr double kTick = 1.0 / 18.2;
// How far ahead the tests schedule their tones: enough that a test thread
// held up on a loaded machine still hands them over before they are due.
constexpr double kAhead = 0.25;

std::int64_t sampleAt(double seconds) { return std::llround(seconds * kRate); }

bool audible(float v) { return std::fabs(v) > 1e-4f; }

// Samples first..end-1 of a recording, and what they sound like.
struct Span {
  std::int64_t first = -1;
  std::int64_t end = -1;
  std::int64_t length() const { return end - first; }
};

// From the first audible sample to the last one after it (or before `limit`).
Span soundingSpan(const std::vector<float>& s, std::int64_t from = 0,
                  std::int64_t limit = std::numeric_limits<std::int64_t>::max()) {
  Span span;
  limit = std::min<std::int64_t>(limit, static_cast<std::int64_t>(s.size()));
  for (std::int64_t i = from; i < limit; ++i) {
    if (!audible(s[static_cast<std::size_t>(i)])) continue;
    if (span.first < 0) span.first = i;
    span.end = i + 1;
  }
  return span;
}

// The longest run of silent samples inside a span.
std::int64_t longestQuiet(const std::vector<float>& s, Span span) {
  std::int64_t longest = 0;
  std::int64_t run = 0;
  for (std::int64_t i = span.first; i < span.end; ++i) {
    run = audible(s[static_cast<std::size_t>(i)]) ? 0 : run + 1;
    longest = std::max(longest, run);
  }
  return longest;
}

// Where a tone due at `due` must begin when it was handed over to the
// speaker before the sound clock read `handedAt`: at its own sample when it
// came in time; when the test thread was held up (a loaded machine) and it
// came late, with the first buffer rendered after it came, within the
// speaker's lead, and never before it is due. A wave that starts at phase 0
// has 0 as its first sample, hence the one sample of slack.
void expectStartsOnTime(std::int64_t first, double due, double handedAt, double lead,
                        const char* what) {
  const std::int64_t latest = std::max(sampleAt(due), sampleAt(handedAt + lead));
  EXPECT_GE(first, sampleAt(due) - 1) << what << ": never before it is due";
  EXPECT_LE(first, latest + 1) << what << ": at its sample, or at once when handed over late";
}

// The pitch of samples first..end-1 from their sign changes.
double pitch(const std::vector<float>& s, std::int64_t first, std::int64_t end) {
  int crossings = 0;
  float previous = 0.0f;
  for (std::int64_t i = first; i < end; ++i) {
    float v = s[static_cast<std::size_t>(i)];
    if (!audible(v)) continue;
    if (previous != 0.0f && (v > 0) != (previous > 0)) ++crossings;
    previous = v;
  }
  return crossings / 2.0 / (static_cast<double>(end - first) / kRate);
}

// The amplitude of one frequency in samples first..end-1.
double amplitudeAt(const std::vector<float>& s, std::int64_t first, std::int64_t end, double hz) {
  std::complex<double> sum = 0.0;
  for (std::int64_t i = first; i < end; ++i) {
    double angle = -2.0 * std::numbers::pi * hz * static_cast<double>(i - first) / kRate;
    sum += static_cast<double>(s[static_cast<std::size_t>(i)]) * std::polar(1.0, angle);
  }
  return 2.0 * std::abs(sum) / static_cast<double>(end - first);
}

class DiskSpeakerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // SDL's own software renderer: no GL driver loaded, so the frames read
    // back are exact and the sanitizers see only this program's memory.
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
    speaker = devices::openSpeaker();
    ASSERT_GT(speaker->lead(), 0.0) << "the disk driver did not open: " << SDL_GetError();
  }

  // Waits (on the sound clock) until `seconds`.
  void until(double seconds) {
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (speaker->clock() < seconds) {
      ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the sound clock stopped";
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // Closes the device and reads every sample it rendered.
  std::vector<float> recording() {
    speaker.reset();
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
  }

  testing_support::TempDir dir;
  std::string file = (dir.path() / "sound.raw").string();
  std::unique_ptr<devices::SoundOut> speaker;
};

TEST_F(DiskSpeakerTest, OneTickToneSoundsOneTickAtItsPitch) {
  double start = speaker->clock() + kAhead;
  speaker->play(1000, start, start + kTick);
  const double handedAt = speaker->clock();
  const double lead = speaker->lead();
  until(start + kTick + 0.05);
  std::vector<float> s = recording();

  Span span = soundingSpan(s);
  ASSERT_GE(span.first, 0) << "nothing sounded";
  expectStartsOnTime(span.first, start, handedAt, lead, "one tick");
  EXPECT_NEAR(span.length(), sampleAt(start + kTick) - sampleAt(start), 2) << "lasts one tick";
  EXPECT_NEAR(pitch(s, span.first, span.end), 1000.0, 10.0);
  EXPECT_LE(longestQuiet(s, span), 1);
}

TEST_F(DiskSpeakerTest, TonesInARowJoinWithoutAGap) {
  double start = speaker->clock() + kAhead;
  double joint = start + kTick;
  double end = joint + 0.5 * kTick;
  speaker->play(1000, start, joint);
  speaker->play(3000, joint, end);
  until(end + 0.05);
  std::vector<float> s = recording();

  Span span = soundingSpan(s);
  ASSERT_GE(span.first, 0);
  EXPECT_NEAR(span.length(), sampleAt(end) - sampleAt(start), 2) << "no overlap, no gap";
  EXPECT_LE(longestQuiet(s, span), 1) << "no gap at the joint";
  std::int64_t j = span.first + sampleAt(joint) - sampleAt(start);
  EXPECT_NEAR(pitch(s, span.first, j), 1000.0, 20.0) << "first tone";
  EXPECT_NEAR(pitch(s, j, span.end), 3000.0, 60.0) << "second tone";
}

TEST_F(DiskSpeakerTest, ConsoleTonesOnTheWindowJoinAndWaitForSilenceWaitsForTheEnd) {
  std::unique_ptr<console::Device> window = devices::openWindow(*speaker);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  const double before = speaker->clock();
  {
    console::Console console(*window, *speaker);
    console.tone(4000, 1.0);
    console.tone(3000, 0.5);
    console.waitForSilence();
  }
  double returned = speaker->clock();
  window.reset();
  std::vector<float> s = recording();

  Span span = soundingSpan(s);
  ASSERT_GE(span.first, 0);
  EXPECT_NEAR(span.length(), sampleAt(1.5 * kTick), 3) << "one and a half ticks";
  EXPECT_LE(longestQuiet(s, span), 1) << "no gap between the two tones";
  // The console schedules the first tone no earlier than the clock it reads
  // and waits for the end of its schedule. A tone whose start the speaker
  // has passed when it comes (a test thread held up on a loaded machine, or
  // a first tone joined at clock 0 while the first buffer was rendered)
  // begins that much later, keeping its length: the end heard is later by
  // as much.
  const std::int64_t late = std::max<std::int64_t>(0, span.first - sampleAt(before));
  EXPECT_GE(sampleAt(returned), span.end - late) << "waitForSilence returned before the end";
}

TEST_F(DiskSpeakerTest, TheWakeCallbackIsCalledWhileATonePlaysAndNeverOnceTakenBack) {
  std::atomic<int> calls{0};
  speaker->setWake([&calls] { ++calls; });
  double start = speaker->clock() + kAhead;
  speaker->play(1000, start, start + kTick);
  until(start + kTick);
  EXPECT_GT(calls.load(), 0) << "no wake-up while a tone was queued and sounding";

  speaker->setWake({});
  const int taken = calls.load();
  start = speaker->clock() + kAhead;
  speaker->play(1000, start, start + kTick);
  until(start + kTick);
  EXPECT_EQ(calls.load(), taken) << "a wake-up after the callback was taken back";
}

TEST_F(DiskSpeakerTest, TheDeviceRestsInSilenceWhileTheClockGoesOnAndReopensForWholeTones) {
  speaker = devices::openSpeaker(0.3);
  double start = speaker->clock() + kAhead;
  speaker->play(1000, start, start + kTick);
  until(start + kTick + 1.0);  // the tone, then well past the rest

  // At rest the device is closed (its recording stops growing) and the
  // sound clock follows the steady clock.
  auto size = std::filesystem::file_size(file);
  double clock = speaker->clock();
  auto wall = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  double walked = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
  EXPECT_EQ(std::filesystem::file_size(file), size) << "the device still renders";
  EXPECT_NEAR(speaker->clock() - clock, walked, 0.005) << "the clock at rest";

  // The next tones open it again (a new recording): they sound whole, in a
  // row without a gap, and the wait for them ends after them.
  std::unique_ptr<console::Device> window = devices::openWindow(*speaker);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  auto called = std::chrono::steady_clock::now();
  {
    console::Console console(*window, *speaker);
    console.tone(4000, 1.0);
    console.tone(3000, 0.5);
    console.waitForSilence();
  }
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - called).count();
  window.reset();
  std::vector<float> s = recording();

  Span span = soundingSpan(s);
  ASSERT_GE(span.first, 0) << "nothing sounded after the rest";
  EXPECT_NEAR(span.length(), sampleAt(1.5 * kTick), 3) << "one and a half ticks";
  EXPECT_LE(longestQuiet(s, span), 1) << "no gap between the two tones";
  EXPECT_GE(waited, 1.5 * kTick) << "waitForSilence returned before the tones' end";
  std::int64_t joint = span.first + sampleAt(kTick);
  EXPECT_NEAR(pitch(s, span.first, joint), 4000.0, 80.0) << "first tone";
  EXPECT_NEAR(pitch(s, joint, span.end), 3000.0, 60.0) << "second tone";
}

TEST_F(DiskSpeakerTest, SilenceStopsTheToneAndDropsTheQueuedOnes) {
  double start = speaker->clock() + kAhead;
  speaker->play(1000, start, start + 1.0);
  speaker->play(2000, start + 1.0, start + 1.2);  // dropped
  until(start + 0.1);
  speaker->silence();
  double silenced = speaker->clock();
  double next = silenced + kAhead;
  speaker->play(3000, next, next + 0.05);  // handed over after the silence: sounds
  until(next + 0.1);
  double lead = speaker->lead();
  std::vector<float> s = recording();

  Span first = soundingSpan(s, 0, sampleAt(next) - 1);
  ASSERT_GE(first.first, 0);
  EXPECT_LE(first.end, sampleAt(silenced + lead)) << "stopped within a buffer";
  Span after = soundingSpan(s, sampleAt(next) - 1);
  EXPECT_GE(after.first, sampleAt(next) - 1);
  EXPECT_NEAR(after.length(), sampleAt(next + 0.05) - sampleAt(next), 2)
      << "only the tone after the silence, nothing of the dropped one";
  EXPECT_NEAR(pitch(s, after.first, after.end), 3000.0, 60.0);
}

TEST_F(DiskSpeakerTest, StartInThePastBeginsAtOnceAndKeepsItsLength) {
  until(0.2);
  double now = speaker->clock();
  speaker->play(1000, now - 0.15, now - 0.15 + kTick);
  const double handedAt = speaker->clock();
  until(handedAt + kTick + 0.1);
  double lead = speaker->lead();
  std::vector<float> s = recording();

  Span span = soundingSpan(s);
  ASSERT_GE(span.first, 0);
  expectStartsOnTime(span.first, now, handedAt, lead, "due in the past");
  EXPECT_NEAR(span.length(), sampleAt(kTick), 2);
}

TEST_F(DiskSpeakerTest, MutedSoundsNothingButKeepsTheTime) {
  speaker->toggleMute();
  EXPECT_TRUE(speaker->muted());
  double start = speaker->clock() + kAhead;
  speaker->play(1000, start, start + kTick);
  until(start + kTick + 0.05);
  EXPECT_GE(speaker->clock(), start + kTick);
  speaker->toggleMute();
  double second = speaker->clock() + kAhead;
  speaker->play(1000, second, second + kTick);
  until(second + kTick + 0.05);
  std::vector<float> s = recording();

  Span span = soundingSpan(s);
  EXPECT_GE(span.first, sampleAt(second) - 1) << "only the tone after unmuting sounds";
}

TEST_F(DiskSpeakerTest, HighTonesDoNotAlias) {
  // A plain square at these pitches folds its third (fifth) harmonic back to
  // the alias frequency with a third (fifth) of the fundamental's amplitude.
  struct Case {
    int hz;
    double alias;
  };
  const Case cases[] = {{14000, 6000.0}, {7000, 13000.0}};
  double at = speaker->clock() + kAhead;
  for (const Case& c : cases) {
    speaker->play(c.hz, at, at + 0.1);
    at += 0.2;
  }
  until(at);
  std::vector<float> s = recording();
  at -= 0.2 * std::size(cases);
  for (const Case& c : cases) {
    // Measured inside the tone as it sounded, which a loaded machine may
    // have handed over a little late.
    const Span span = soundingSpan(s, sampleAt(at) - 1, sampleAt(at + 0.2));
    ASSERT_GE(span.first, 0) << c.hz << " Hz";
    std::int64_t first = span.first + 10;
    std::int64_t end = span.end - 10;
    double fundamental = amplitudeAt(s, first, end, c.hz);
    double alias = amplitudeAt(s, first, end, c.alias);
    EXPECT_GT(fundamental, 0.1) << c.hz << " Hz sounds";
    EXPECT_LT(alias, 0.01 * fundamental) << c.hz << " Hz folds back to " << c.alias << " Hz";
    at += 0.2;
  }
}

TEST(SilentSpeaker, KeepsTheSteadyClockAndTakesNoLead) {
  std::unique_ptr<devices::SoundOut> speaker = devices::silentSpeaker();
  double before = speaker->clock();
  speaker->play(1000, before, before + 1.0);
  speaker->silence();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_GE(speaker->clock() - before, 0.03);
  EXPECT_EQ(speaker->lead(), 0.0);
  speaker->toggleMute();
  EXPECT_TRUE(speaker->muted());
}

TEST(OpenSpeaker, FallsBackToTheSilentTimerWithoutASoundDevice) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  std::unique_ptr<devices::SoundOut> speaker = devices::openSpeaker();
  ASSERT_NE(speaker, nullptr);
  EXPECT_EQ(speaker->lead(), 0.0);
}

}  // namespace

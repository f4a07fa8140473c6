// The speakers: the SDL2 speaker on SDL's disk audio driver, whose output
// file holds every sample rendered while the device was open, and the silent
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
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/console.h"
#include "devices/shared/sdl_speaker.h"
#include "devices/window/window.h"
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

// The first run of sound at or after `from`, up to two quiet samples in a
// row (a tone's wave has no such pair).
Span firstSound(const std::vector<float>& s, std::int64_t from) {
  Span span = soundingSpan(s, from);
  if (span.first < 0) return span;
  span.end = span.first + 1;
  const auto size = static_cast<std::int64_t>(s.size());
  while (span.end < size &&
         (audible(s[static_cast<std::size_t>(span.end)]) ||
          (span.end + 1 < size && audible(s[static_cast<std::size_t>(span.end + 1)])))) {
    span.end += audible(s[static_cast<std::size_t>(span.end)]) ? 1 : 2;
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

// A tone as the tests handed it over, with the sound clock read just before
// and just after: the recording is measured against these.
struct Played {
  int hz = 0;
  double start = 0.0;
  double end = 0.0;
  double from = 0.0;   // the clock before play()
  double after = 0.0;  // the clock after play()
  std::int64_t length() const { return sampleAt(end) - sampleAt(start); }
};

// A speaker that notes every tone it hands on to the real one.
class NotingSpeaker final : public devices::SoundOut {
 public:
  NotingSpeaker(std::unique_ptr<devices::SoundOut> inner, std::vector<Played>& played)
      : inner_(std::move(inner)), played_(played) {}

  double clock() override { return inner_->clock(); }
  double lead() const override { return inner_->lead(); }
  void play(int hz, double start, double end) override {
    Played p{hz, start, end, inner_->clock(), 0.0};
    inner_->play(hz, start, end);
    p.after = inner_->clock();
    played_.push_back(p);
  }
  void silence() override { inner_->silence(); }
  void toggleMute() override { inner_->toggleMute(); }
  bool muted() const override { return inner_->muted(); }
  void setWake(const std::function<void()>& wake) override { inner_->setWake(wake); }
  void prepare() override { inner_->prepare(); }
  bool awaitDevice(double seconds) override { return inner_->awaitDevice(seconds); }

 private:
  std::unique_ptr<devices::SoundOut> inner_;
  std::vector<Played>& played_;
};

// Where a recording's samples are on the sound clock. The device opens when
// it is first wanted, and again after a rest, each time with the clock where
// it then is; SDL's audio thread writes whole buffers of silence while the
// device is still paused, before the speaker renders its first sample. So
// the clock's sample 0 lies at some recorded sample, before the recording's
// start as often as not, that the tones heard must agree on.

std::int64_t bufferSamples(double lead) { return std::llround(lead * kRate / 2.0); }

// The recorded sample of the clock's sample 0 that puts each tone, heard
// from recorded sample `begins[i]`, where the speaker must begin it: never
// before it is due or before it was handed over; when handed over a buffer
// or more before it is due, exactly then; when handed over later, at once,
// in the buffer after the one being rendered when it came, or where the tone
// ahead of it ended. Nothing, and a failure, when no sample does.
std::optional<std::int64_t> clockZero(const std::vector<std::int64_t>& begins,
                                      const std::vector<Played>& played, double lead) {
  const std::int64_t buffer = bufferSamples(lead);
  std::int64_t low = std::numeric_limits<std::int64_t>::min();
  std::int64_t high = std::numeric_limits<std::int64_t>::max();
  std::int64_t previousEnd = -1;
  std::string windows;
  for (std::size_t i = 0; i < begins.size(); ++i) {
    const Played& p = played[i];
    const std::int64_t earliest = std::max(sampleAt(p.start), sampleAt(p.from));
    const std::int64_t latest = std::max(sampleAt(p.start), sampleAt(p.after) + buffer);
    high = std::min(high, begins[i] - earliest);
    if (begins[i] != previousEnd) low = std::max(low, begins[i] - latest);
    previousEnd = begins[i] + p.length();
    windows += "\n  tone " + std::to_string(i) + " heard at " + std::to_string(begins[i]) +
               ", due at clock " + std::to_string(sampleAt(p.start)) + ", handed over at " +
               std::to_string(sampleAt(p.from)) + ".." + std::to_string(sampleAt(p.after));
  }
  if (low > high) {
    ADD_FAILURE() << "the tones do not sound at their times on the sound clock" << windows;
    return std::nullopt;
  }
  return low;
}

// Whether a tone was handed over early enough to begin exactly when due.
bool handedInTime(const Played& p, double lead) {
  return sampleAt(p.after) + bufferSamples(lead) <= sampleAt(p.start);
}

// What a recording is heard to hold: where each tone began, and the clock's
// sample 0 in it.
struct Heard {
  std::vector<std::int64_t> begins;
  std::optional<std::int64_t> zero;
};

// Checks that a recording sounds the tones played, in order and nothing
// else: each at its time (see clockZero), whole, without a gap inside, at
// its pitch. A tone that begins where the one before it ends goes on from
// its phase; any other begins at phase 0, whose sample is 0, and is heard
// from the sample after.
Heard expectSoundsAsPlayed(const std::vector<float>& s, const std::vector<Played>& played,
                           double lead) {
  Heard heard;
  std::int64_t previousEnd = 0;  // in the recording
  for (std::size_t i = 0; i < played.size(); ++i) {
    const Played& p = played[i];
    const Span next = soundingSpan(s, previousEnd);
    if (next.first < 0) {
      ADD_FAILURE() << "tone " << i << " (" << p.hz << " Hz) never sounds";
      return heard;
    }
    const bool joined = i > 0 && next.first == previousEnd;
    const std::int64_t begin = joined ? next.first : next.first - 1;
    const Span whole{begin + 1, begin + p.length()};
    EXPECT_LE(longestQuiet(s, whole), 1) << "tone " << i << " sounds whole";
    const double tolerance = 0.02 * p.hz + kRate / static_cast<double>(p.length());
    EXPECT_NEAR(pitch(s, whole.first, whole.end), p.hz, tolerance) << "tone " << i;
    heard.begins.push_back(begin);
    previousEnd = begin + p.length();
  }
  const Span rest = soundingSpan(s, previousEnd);
  EXPECT_LT(rest.first, 0) << "sound after the last tone ended, at recorded sample " << rest.first;
  heard.zero = clockZero(heard.begins, played, lead);
  return heard;
}

// The sound clock by which every tone played has ended, however late it
// was handed over.
double allHeardBy(const std::vector<Played>& played, double lead) {
  std::int64_t end = 0;
  for (const Played& p : played) {
    end = std::max({sampleAt(p.start), end, sampleAt(p.after) + bufferSamples(lead)}) + p.length();
  }
  return static_cast<double>(end) / kRate;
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
    open(devices::kCloseAfterSilence);
  }

  // (Re)opens the speaker: a new recording, with nothing played in it yet.
  void open(double closeAfterSilence) {
    speaker.reset();
    played.clear();
    speaker = std::make_unique<NotingSpeaker>(devices::openSpeaker(closeAfterSilence), played);
    // The device opens when first wanted; these tests measure it open.
    speaker->prepare();
    ASSERT_TRUE(speaker->awaitDevice(10.0)) << "the disk driver did not open: " << SDL_GetError();
    lead = speaker->lead();
    ASSERT_GT(lead, 0.0);
  }

  // Waits (on the sound clock) until `seconds`.
  void until(double seconds) {
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (speaker->clock() < seconds) {
      ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the sound clock stopped";
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // Waits until every tone played has sounded to its end, then closes the
  // device and reads every sample it rendered.
  std::vector<float> recording() {
    until(allHeardBy(played, lead) + 0.02);
    speaker.reset();
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
  }

  // Two tones from a console on the window, one tick and half a tick, and
  // the wait for their end; the sound clock when the wait returned.
  double consoleTones() {
    std::unique_ptr<console::Device> window = devices::openWindow(*speaker);
    EXPECT_NE(window, nullptr) << SDL_GetError();
    if (window == nullptr) return 0.0;
    {
      console::Console console(*window, *speaker);
      console.tone(4000, 1.0);
      console.tone(3000, 0.5);
      console.waitForSilence();
    }
    return speaker->clock();
  }

  // The console hands the second tone over one lead before the first ends
  // and schedules it where the first ends; had it woken only after that end
  // (a loaded machine), one lead after it woke. Both sound as scheduled,
  // joined when the second came in time, and the wait ends with the
  // schedule.
  void expectConsoleTones(const std::vector<float>& s, double returned) {
    ASSERT_EQ(played.size(), 2u);
    EXPECT_NEAR(played[0].length(), sampleAt(kTick), 1) << "one tick";
    EXPECT_NEAR(played[1].length(), sampleAt(0.5 * kTick), 1) << "half a tick";
    const bool joined = played[1].start == played[0].end;
    if (!joined) {
      EXPECT_GT(played[1].start - lead, played[0].end) << "a gap only after the first tone's end";
      EXPECT_LE(played[1].start - lead, played[1].from) << "one lead after the console woke";
    }
    Heard heard = expectSoundsAsPlayed(s, played, lead);
    ASSERT_EQ(heard.begins.size(), 2u);
    if (joined && handedInTime(played[1], lead)) {
      EXPECT_EQ(heard.begins[1], heard.begins[0] + played[0].length()) << "no gap between them";
    }
    EXPECT_GE(returned, played[1].end) << "waitForSilence returned before the end";
  }

  testing_support::TempDir dir;
  std::string file = (dir.path() / "sound.raw").string();
  std::vector<Played> played;
  std::unique_ptr<devices::SoundOut> speaker;
  double lead = 0.0;
};

TEST_F(DiskSpeakerTest, OneTickToneSoundsOneTickAtItsPitch) {
  const double start = speaker->clock() + kAhead;
  speaker->play(1000, start, start + kTick);
  std::vector<float> s = recording();

  expectSoundsAsPlayed(s, played, lead);
  Span span = soundingSpan(s);
  ASSERT_GE(span.first, 0) << "nothing sounded";
  EXPECT_NEAR(span.length(), sampleAt(start + kTick) - sampleAt(start), 2) << "lasts one tick";
  EXPECT_NEAR(pitch(s, span.first, span.end), 1000.0, 10.0);
}

TEST_F(DiskSpeakerTest, TonesInARowJoinWithoutAGap) {
  const double start = speaker->clock() + kAhead;
  const double joint = start + kTick;
  speaker->play(1000, start, joint);
  speaker->play(3000, joint, joint + 0.5 * kTick);
  std::vector<float> s = recording();

  Heard heard = expectSoundsAsPlayed(s, played, lead);
  ASSERT_EQ(heard.begins.size(), 2u);
  if (handedInTime(played[1], lead)) {
    EXPECT_EQ(heard.begins[1], heard.begins[0] + played[0].length()) << "no overlap, no gap";
  }
}

TEST_F(DiskSpeakerTest, ConsoleTonesOnTheWindowJoinAndWaitForSilenceWaitsForTheEnd) {
  const double returned = consoleTones();
  expectConsoleTones(recording(), returned);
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
  open(0.3);
  const double start = speaker->clock() + kAhead;
  speaker->play(1000, start, start + kTick);
  until(start + kTick + 1.0);  // the tone, then well past the rest

  // At rest the device is closed (its recording stops growing) and the
  // sound clock follows the steady clock: between two readings it moves at
  // least as far as the steady clock read inside them, and at most as far
  // as the steady clock read around them.
  using Steady = std::chrono::steady_clock;
  const auto size = std::filesystem::file_size(file);
  const Steady::time_point outerStart = Steady::now();
  const double clock = speaker->clock();
  const Steady::time_point innerStart = Steady::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const Steady::time_point innerEnd = Steady::now();
  const double moved = speaker->clock() - clock;
  const Steady::time_point outerEnd = Steady::now();
  auto seconds = [](Steady::duration d) { return std::chrono::duration<double>(d).count(); };
  EXPECT_EQ(std::filesystem::file_size(file), size) << "the device still renders";
  EXPECT_GE(moved, seconds(innerEnd - innerStart) - 1e-6) << "the clock at rest";
  EXPECT_LE(moved, seconds(outerEnd - outerStart) + 1e-6) << "the clock at rest";

  // The next tones open it again, with a new recording that begins where
  // the clock then was.
  played.clear();
  const double returned = consoleTones();
  expectConsoleTones(recording(), returned);
}

TEST_F(DiskSpeakerTest, SilenceStopsTheToneAndDropsTheQueuedOnes) {
  const double start = speaker->clock() + kAhead;
  speaker->play(1000, start, start + 1.0);
  speaker->play(2000, start + 1.0, start + 1.2);  // dropped
  until(start + 0.1);
  speaker->silence();
  const double silenced = speaker->clock();
  const double next = silenced + kAhead;
  speaker->play(3000, next, next + 0.05);  // handed over after the silence: sounds
  std::vector<float> s = recording();      // after the dropped one's time too

  ASSERT_EQ(played.size(), 3u);
  const Span stopped = firstSound(s, 0);
  ASSERT_GE(stopped.first, 0);
  const Span after = soundingSpan(s, stopped.end);
  ASSERT_GE(after.first, 0) << "the tone after the silence sounds";
  EXPECT_NEAR(after.length(), played[2].length(), 2)
      << "only the tone after the silence, nothing of the dropped one";
  EXPECT_NEAR(pitch(s, after.first, after.end), 3000.0, 60.0);
  // Both at their times on the one clock; the first stops within the
  // buffer that was being rendered when silence() returned.
  const std::optional<std::int64_t> zero =
      clockZero({stopped.first - 1, after.first - 1}, {played[0], played[2]}, lead);
  ASSERT_TRUE(zero.has_value());
  EXPECT_LE(stopped.end - *zero, sampleAt(silenced) + bufferSamples(lead))
      << "stopped within a buffer";
}

TEST_F(DiskSpeakerTest, StartInThePastBeginsAtOnceAndKeepsItsLength) {
  until(0.2);
  const double now = speaker->clock();
  speaker->play(1000, now - 0.15, now - 0.15 + kTick);
  std::vector<float> s = recording();

  expectSoundsAsPlayed(s, played, lead);
  Span span = soundingSpan(s);
  ASSERT_GE(span.first, 0);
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
  std::vector<float> s = recording();

  Span span = soundingSpan(s);
  ASSERT_GE(span.first, 0) << "the tone after unmuting sounds";
  ASSERT_EQ(played.size(), 2u);
  EXPECT_NEAR(span.length(), played[1].length(), 2) << "only the tone after unmuting sounds";
  EXPECT_TRUE(clockZero({span.first - 1}, {played[1]}, lead).has_value()) << "at its time";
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
  std::vector<float> s = recording();

  Heard heard = expectSoundsAsPlayed(s, played, lead);
  ASSERT_EQ(heard.begins.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::int64_t first = heard.begins[i] + 10;
    std::int64_t end = heard.begins[i] + played[i].length() - 10;
    double fundamental = amplitudeAt(s, first, end, c.hz);
    double alias = amplitudeAt(s, first, end, c.alias);
    EXPECT_GT(fundamental, 0.1) << c.hz << " Hz sounds";
    EXPECT_LT(alias, 0.01 * fundamental) << c.hz << " Hz folds back to " << c.alias << " Hz";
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
  const double before = speaker->clock();
  speaker->play(1000, before, before + 0.01);
  EXPECT_FALSE(speaker->awaitDevice(10.0));
  EXPECT_EQ(speaker->lead(), 0.0) << "a timer from then on";
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_GE(speaker->clock() - before, 0.03) << "the clock still runs";
  speaker->prepare();
  EXPECT_FALSE(speaker->awaitDevice(0.0)) << "no second try";
}

// The device opens only when wanted, the clock running from the start all
// the same: before that SDL's disk driver has written no recording at all.
TEST(OpenSpeaker, OpensTheDeviceOnlyWhenATonePrepareOrUnmutingWantsIt) {
  testing_support::TempDir dir;
  const std::string file = (dir.path() / "sound.raw").string();
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  enum class Want { Tone, Prepare, Unmute, MutedTone };
  struct Case {
    const char* label;
    Want want;
    bool opens;
  } cases[] = {{"a tone", Want::Tone, true},
               {"prepare()", Want::Prepare, true},
               {"unmuting", Want::Unmute, true},
               {"a tone while muted", Want::MutedTone, false}};
  for (const Case& c : cases) {
    std::filesystem::remove(file);
    std::unique_ptr<devices::SoundOut> speaker = devices::openSpeaker();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(std::filesystem::exists(file)) << c.label << ": opened at start";
    EXPECT_GE(speaker->clock(), 0.05) << c.label << ": the clock runs before the device opens";
    EXPECT_GT(speaker->lead(), 0.0) << c.label << ": tones are handed over one lead ahead";
    const double start = speaker->clock() + kAhead;
    switch (c.want) {
      case Want::Tone:
        speaker->play(1000, start, start + kTick);
        break;
      case Want::Prepare:
        speaker->prepare();
        break;
      case Want::Unmute:
        speaker->toggleMute();
        speaker->toggleMute();
        break;
      case Want::MutedTone:
        speaker->toggleMute();
        speaker->play(1000, start, start + kTick);
        break;
    }
    EXPECT_EQ(speaker->awaitDevice(10.0), c.opens) << c.label;
    EXPECT_EQ(std::filesystem::exists(file), c.opens) << c.label;
  }
}

}  // namespace

// The speakers: a band-limited square wave rendered in the SDL2 audio
// callback, whose sample counter is the sound clock; or, without a sound
// device, a silent timer on the steady clock.

#include "devices/shared/sdl_speaker.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <thread>
#include <utility>

#include "devices/shared/sdl_library.h"
#include "devices/shared/steady_clock.h"
#include "platform/quiet_stderr.h"

namespace devices {
namespace {

// ============================================================================
// The silent timer
// ============================================================================

class SilentSpeaker final : public SoundOut {
 public:
  double clock() override { return steadySeconds() - start_; }
  void play(int, double, double) override {}
  void silence() override {}
  void toggleMute() override { muted_ = !muted_; }
  bool muted() const override { return muted_; }

 private:
  double start_ = steadySeconds();
  bool muted_ = false;
};

// ============================================================================
// The SDL2 speaker
// ============================================================================

constexpr int kSampleRate = 48000;
constexpr int kBufferSamples = 512;  // about 10.7 ms at 48 kHz
constexpr float kVolume = 0.15f;
constexpr std::size_t kQueueSize = 64;  // a power of two

// One tone as sample indices on the sound clock: it sounds for the samples
// start..end-1. `generation` is the count of silence() calls before it was
// handed over; a later silence() drops it.
struct QueuedTone {
  int hz = 0;
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::uint32_t generation = 0;
};

// The square wave, band-limited so that nothing folds back below the Nyquist
// frequency: a sum of its odd harmonics below Nyquist while they are few (above
// a third of Nyquist that is the fundamental alone, with amplitude 4/pi), and
// a PolyBLEP square for the low tones with many harmonics.
struct Oscillator {
  static constexpr int kMostSummed = 8;

  double phase = 0.0;      // 0..1 within one period
  double step = 0.0;       // hz / rate
  int harmonics = 0;       // odd harmonics summed; 0 means PolyBLEP
  bool inaudible = false;  // at or above Nyquist nothing can be rendered

  void tune(int hz, int rate) {
    step = static_cast<double>(hz) / rate;
    int below = 0;
    for (int k = 1; static_cast<double>(k) * hz < rate / 2.0 && below <= kMostSummed; k += 2) {
      ++below;
    }
    inaudible = below == 0;
    harmonics = below <= kMostSummed ? below : 0;
  }

  // The PolyBLEP correction for a rising step of height 2 at phase 0.
  static double blep(double t, double dt) {
    if (t < dt) {
      t /= dt;
      return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
      t = (t - 1.0) / dt;
      return t * t + t + t + 1.0;
    }
    return 0.0;
  }

  // One sample in about -1..1 (a summed wave rings a little beyond), then
  // advances by one sample.
  double next() {
    double value = 0.0;
    if (inaudible) {
      // stays 0
    } else if (harmonics > 0) {
      // sin(kx) for odd k by sin((k+2)x) = 2 cos(2x) sin(kx) - sin((k-2)x).
      double x = 2.0 * std::numbers::pi * phase;
      double current = std::sin(x);
      double previous = -current;  // sin(-x)
      double twiceCos = 2.0 * std::cos(2.0 * x);
      double sum = 0.0;
      for (int i = 0; i < harmonics; ++i) {
        sum += current / (2.0 * i + 1.0);
        double following = twiceCos * current - previous;
        previous = current;
        current = following;
      }
      value = 4.0 / std::numbers::pi * sum;
    } else {
      value = phase < 0.5 ? 1.0 : -1.0;
      value += blep(phase, step);
      double half = phase + 0.5;
      if (half >= 1.0) half -= 1.0;
      value -= blep(half, step);
    }
    phase += step;
    if (phase >= 1.0) phase -= 1.0;
    return value;
  }
};

// The SDL2 speaker opens its sound device (and loads SDL2) only when it is
// first wanted (a tone, or prepare()), never at start: finding a sound server or a card can
// take SDL a tenth of a second and more where there is none. It opens it on a
// thread of its own, the keeper, so that neither the start nor a tone ever
// waits for that; the tones handed over meanwhile sound from the moment the
// device is open, those already over by then not at all. After `closeAfter`
// seconds without a tone the keeper closes the device again, so that an idle
// program's audio thread stops waking a hundred times a second, and the next
// tone opens it again. While the device is closed the sound clock goes on
// from the steady clock, so that no wait and no animation changes pace.
class SdlSpeaker final : public SoundOut {
 public:
  explicit SdlSpeaker(double closeAfter) : closeAfter_(closeAfter) {
    closedAt_.store(steadySeconds(), std::memory_order_relaxed);
  }

  ~SdlSpeaker() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    restless_.notify_one();
    if (keeper_.joinable()) keeper_.join();
    if (device_ != 0) SDL_CloseAudioDevice(device_);  // waits for the callback to end
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  double clock() override {
    if (open_.load(std::memory_order_acquire)) {
      return static_cast<double>(rendered_.load(std::memory_order_acquire)) / kSampleRate;
    }
    return closedClock_.load(std::memory_order_relaxed) + steadySeconds() -
           closedAt_.load(std::memory_order_relaxed);
  }

  // Two buffers: one for the callback that runs now, one for callbacks that
  // come in a burst or a main thread busy presenting a frame. None once it is
  // known that no device opens: the speaker is a timer then.
  double lead() const override {
    if (unavailable_.load(std::memory_order_relaxed)) return 0.0;
    return 2.0 * bufferSamples_.load(std::memory_order_relaxed) / kSampleRate;
  }

  void play(int hz, double start, double end) override {
    // Rounding the same time always gives the same index, so a tone that
    // starts where the one before it ended joins it exactly.
    QueuedTone tone;
    tone.hz = hz;
    tone.start = std::llround(start * kSampleRate);
    tone.end = std::llround(end * kSampleRate);
    tone.generation = generation_.load(std::memory_order_relaxed);
    if (hz <= 0 || tone.end <= tone.start || unavailable_.load()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      lastToneEnd_ = std::max(lastToneEnd_, end);
      // A muted speaker sounds nothing, so its device may go on resting.
      if (device_ == 0 && !muted_.load()) wantOpen(lock);
      if (device_ == 0 && !wantOpen_ && !opening_) return;
      std::size_t tail = tail_.load(std::memory_order_relaxed);
      if (tail - head_.load(std::memory_order_acquire) >= kQueueSize) return;  // never: see lead()
      queue_[tail % kQueueSize] = tone;
      tail_.store(tail + 1, std::memory_order_release);
    }
    restless_.notify_one();
  }

  void silence() override { generation_.fetch_add(1, std::memory_order_release); }

  void prepare() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (device_ != 0 || unavailable_.load()) return;
      wantOpen(lock);
      // Counted as a tone's end, so that a device opened ahead of the tones
      // rests again only if none comes.
      lastToneEnd_ = std::max(lastToneEnd_, clock());
    }
    restless_.notify_one();
  }

  void toggleMute() override {
    muted_.store(!muted_.load());
    if (!muted_.load()) prepare();
  }
  bool muted() const override { return muted_.load(); }

  void setWake(const std::function<void()>& wake) override {
    // The callback runs with the device locked, so once the lock is ours no
    // call is under way; a closed device calls nothing, and one opened later
    // finds the function already in place (mutex_ is held over both). An
    // opening under way is waited for: the window that takes its callback
    // back is about to stop SDL's video, which must not overlap SDL starting
    // its audio on the keeper.
    std::unique_lock<std::mutex> lock(mutex_);
    settled_.wait(lock, [this] { return !opening_ && !wantOpen_; });
    if (device_ != 0) SDL_LockAudioDevice(device_);
    wake_ = wake;
    if (device_ != 0) SDL_UnlockAudioDevice(device_);
  }

  bool awaitDevice(double seconds) override {
    std::unique_lock<std::mutex> lock(mutex_);
    settled_.wait_for(lock, std::chrono::duration<double>(seconds),
                      [this] { return !opening_ && !wantOpen_; });
    return device_ != 0;
  }

 private:
  // Asks the keeper to open the device, starting it the first time: until
  // then the program has one thread, which keeps the C library's stream
  // reading (the display library's start-up reads files a byte at a time)
  // free of locks. With mutex_ held.
  void wantOpen(const std::lock_guard<std::mutex>& /*held*/) {
    wantOpen_ = true;
    if (!keeper_.joinable()) keeper_ = std::thread([this] { keep(); });
  }

  // The keeper: opens the device when it is wanted, closes it once
  // `closeAfter_` seconds of the sound clock passed after the last tone's
  // end, and sleeps in between until a tone comes.
  void keep() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
      if (wantOpen_) {
        wantOpen_ = false;
        if (device_ == 0 && !unavailable_.load()) openDevice(lock);
        settled_.notify_all();
        continue;
      }
      if (device_ == 0) {
        restless_.wait(lock);
        continue;
      }
      double quiet = clock() - lastToneEnd_;
      if (quiet >= closeAfter_ && closeIfIdle()) continue;
      double left = std::max(closeAfter_ - quiet, 0.05);
      restless_.wait_for(lock, std::chrono::duration<double>(left));
    }
    // SDL keeps per-thread data (its error text) for a thread it did not
    // make until that thread lets it go.
    if (sdl::loaded()) SDL_TLSCleanup();
  }

  // Opens the device (starting SDL audio the first time) with `lock`
  // released for SDL's slow part, so that tones are handed over meanwhile.
  // Its first sample is the sound clock's time at the moment it starts, so
  // the clock goes on from there without a step. When no device has ever
  // opened, none will: the speaker stays a timer.
  void openDevice(std::unique_lock<std::mutex>& lock) {
    opening_ = true;
    bool first = !everOpened_;
    lock.unlock();
    SDL_AudioDeviceID device = 0;
    int samples = kBufferSamples;
    {
      // An opening happens in the middle of the run, over the terminal too.
      platform::QuietStandardError quiet;
      // The library is loaded here, at the first opening, on the keeper:
      // where it cannot be, no device opens.
      if (initialised_ || (sdl::load().empty() && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)) {
        initialised_ = true;
        SDL_AudioSpec want{};
        want.freq = kSampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = 1;
        want.samples = kBufferSamples;
        want.callback = &SdlSpeaker::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to what the device takes, so the
        // callback always renders 48 kHz mono floats. The device opens
        // paused: the callback does not run until it is started below.
        device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (have.samples > 0) samples = have.samples;
      }
    }
    lock.lock();
    opening_ = false;
    if (device == 0) {
      if (first) unavailable_.store(true);
      return;
    }
    everOpened_ = true;
    bufferSamples_.store(samples, std::memory_order_relaxed);
    auto from = static_cast<std::int64_t>(std::llround(clock() * kSampleRate));
    // The callback is not running yet: the queue's tones can be trimmed here
    // to what is still to come.
    std::size_t head = head_.load(std::memory_order_relaxed);
    while (head != tail_.load(std::memory_order_acquire)) {
      QueuedTone& tone = queue_[head % kQueueSize];
      if (tone.end > from) {
        tone.start = std::max(tone.start, from);
        break;
      }
      head_.store(++head, std::memory_order_release);
    }
    rendered_.store(static_cast<std::uint64_t>(from), std::memory_order_release);
    voiceActive_ = false;
    device_ = device;
    open_.store(true, std::memory_order_release);
    SDL_PauseAudioDevice(device_, 0);
  }

  // Closes the device when nothing waits or sounds in it; with mutex_ held.
  bool closeIfIdle() {
    SDL_LockAudioDevice(device_);  // the callback is not running
    std::uint64_t rendered = rendered_.load(std::memory_order_relaxed);
    bool idle = head_.load() == tail_.load() &&
                !(voiceActive_ && voice_.end > static_cast<std::int64_t>(rendered));
    if (idle) {
      closedClock_.store(static_cast<double>(rendered) / kSampleRate, std::memory_order_relaxed);
      closedAt_.store(steadySeconds(), std::memory_order_relaxed);
      open_.store(false, std::memory_order_release);
    }
    SDL_UnlockAudioDevice(device_);
    if (!idle) return false;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    return true;
  }

 private:
  static void SDLCALL callback(void* self, Uint8* stream, int bytes) {
    static_cast<SdlSpeaker*>(self)->render(reinterpret_cast<float*>(stream),
                                           bytes / static_cast<int>(sizeof(float)));
  }

  // The audio thread's part: never blocks, never allocates.
  void render(float* out, int count) {
    std::int64_t base = static_cast<std::int64_t>(rendered_.load(std::memory_order_relaxed));
    std::uint32_t generation = generation_.load(std::memory_order_acquire);
    if (voiceActive_ && voice_.generation < generation) voiceActive_ = false;
    dropSilenced(generation);
    bool busy = voiceActive_ ||
                head_.load(std::memory_order_relaxed) != tail_.load(std::memory_order_acquire);
    float volume = muted_.load(std::memory_order_relaxed) ? 0.0f : kVolume;
    for (int i = 0; i < count; ++i) {
      std::int64_t n = base + i;
      if ((!voiceActive_ || n >= voice_.end) && !takeNext(n, generation)) {
        out[i] = 0.0f;
        continue;
      }
      if (n < voice_.start) {
        out[i] = 0.0f;
        continue;
      }
      out[i] = volume * static_cast<float>(oscillator_.next());
    }
    rendered_.store(static_cast<std::uint64_t>(base + count), std::memory_order_release);
    if (busy && wake_) wake_();
  }

  // Drops the queued tones that a silence() after them cancelled.
  void dropSilenced(std::uint32_t generation) {
    std::size_t head = head_.load(std::memory_order_relaxed);
    while (head != tail_.load(std::memory_order_acquire) &&
           queue_[head % kQueueSize].generation < generation) {
      head_.store(++head, std::memory_order_release);
    }
  }

  // Makes the next queued tone of the current generation the voice, shifted
  // to begin no earlier than sample n (keeping its length); false when none.
  bool takeNext(std::int64_t n, std::uint32_t generation) {
    bool joined = voiceActive_ && voice_.end == n;
    voiceActive_ = false;
    std::size_t head = head_.load(std::memory_order_relaxed);
    while (head != tail_.load(std::memory_order_acquire)) {
      QueuedTone tone = queue_[head % kQueueSize];
      head_.store(++head, std::memory_order_release);
      if (tone.generation < generation) continue;  // dropped by a silence()
      if (tone.start < n) {
        tone.end += n - tone.start;
        tone.start = n;
      }
      // A tone that follows another without a gap goes on from its phase, so
      // the change of pitch makes no extra click.
      if (!(joined && tone.start == n)) oscillator_.phase = 0.0;
      oscillator_.tune(tone.hz, kSampleRate);
      voice_ = tone;
      voiceActive_ = true;
      return true;
    }
    return false;
  }

  bool initialised_ = false;  // SDL audio started; touched by the keeper only
  const double closeAfter_;
  std::atomic<int> bufferSamples_{kBufferSamples};
  // The sound clock: samples rendered while the device is open; the steady
  // clock from where the device left it (or from the start) while it is
  // closed.
  std::atomic<bool> open_{false};
  std::atomic<std::uint64_t> rendered_{0};
  std::atomic<double> closedClock_{0.0};
  std::atomic<double> closedAt_{0.0};     // steady seconds
  std::atomic<bool> unavailable_{false};  // no device opened, and none will

  // The device and what decides when it opens and closes: changed with
  // mutex_ held.
  std::mutex mutex_;
  std::condition_variable restless_;  // a tone came, or the speaker ends
  std::condition_variable settled_;   // an opening ended
  std::thread keeper_;
  SDL_AudioDeviceID device_ = 0;
  bool wantOpen_ = false;
  bool opening_ = false;
  bool everOpened_ = false;
  double lastToneEnd_ = 0.0;  // sound clock
  bool stopping_ = false;
  std::atomic<std::uint32_t> generation_{0};
  std::atomic<bool> muted_{false};
  // Called by the audio thread, set with the device locked (setWake).
  std::function<void()> wake_;

  // Single producer (play), single consumer (the callback).
  std::array<QueuedTone, kQueueSize> queue_{};
  std::atomic<std::size_t> head_{0};
  std::atomic<std::size_t> tail_{0};

  // Touched by the audio thread only.
  QueuedTone voice_{};
  bool voiceActive_ = false;
  Oscillator oscillator_{};
};

}  // namespace

std::unique_ptr<SoundOut> openSpeaker(double closeAfterSilence) {
  return std::make_unique<SdlSpeaker>(closeAfterSilence);
}

std::unique_ptr<SoundOut> silentSpeaker() { return std::make_unique<SilentSpeaker>(); }

}  // namespace devices

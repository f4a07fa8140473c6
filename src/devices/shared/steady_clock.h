// The devices' clock: seconds on the steady clock, which never jumps with
// the time of day. Every device's now() and its deadlines are on it.
#pragma once

#include <chrono>

namespace devices {

inline double steadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace devices

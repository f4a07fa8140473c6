// The time of day, from the C runtime's clock (POSIX systems' and
// Windows' alike).
#include "platform/clock.h"

#include <sys/time.h>

namespace platform {

std::uint64_t microsecondsOfDay() {
  timeval now{};
  gettimeofday(&now, nullptr);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
         static_cast<std::uint64_t>(now.tv_usec);
}

}  // namespace platform

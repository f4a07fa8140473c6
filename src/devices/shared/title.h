// The title a window or a terminal shows.
#pragma once

#include <string_view>

namespace devices {

// The title a front end shows, with the sound's state: "Brintle", or
// "Brintle (muted)" while F8 has muted it.
inline std::string_view titleFor(bool muted) { return muted ? "Brintle (muted)" : "Brintle"; }

}  // namespace devices

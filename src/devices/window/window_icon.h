// The window's icon: data/icons/brintle-icon.txt as tools/make_icon.py draws
// it, made by that tool (do not edit; run it again). One character a pixel:
// an attribute of the default palette as a hex digit, '.' where transparent.
#pragma once

namespace devices::window {

inline constexpr int kIconWidth = 16;
inline constexpr int kIconHeight = 16;
// clang-format off
inline constexpr const char* kIconRows[kIconHeight] = {
    ".00000000000000.",
    "00C0E0A0B090D000",
    "00C0E0A0B090D000",
    "00C0E0A0B090D000",
    "0000000000000000",
    "00EEEEE000000000",
    "0EE000EE00000000",
    "0EE000EE00000000",
    "00000EE000000000",
    "0000EE0000000000",
    "0000EE0000000000",
    "0000EE0000000000",
    "0000000000000000",
    "0000EE0007777700",
    "0000EE0007777700",
    ".00000000000000.",
};
// clang-format on

}  // namespace devices::window

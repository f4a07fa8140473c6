// The key vocabulary every front end speaks: the PC scan codes of the keys
// without a character, as the console hands them on (a 0 byte, then the
// code), and the exit status of a run the user broke off.
#pragma once

#include <cstdint>

namespace console::keys {

// clang-format off
inline constexpr std::uint8_t kScanEscape   = 0x01;
inline constexpr std::uint8_t kScanTab      = 0x0F;
inline constexpr std::uint8_t kScanF1       = 0x3B;  // F1..F10 are 0x3B..0x44
inline constexpr std::uint8_t kScanF8       = 0x42;
inline constexpr std::uint8_t kScanHome     = 0x47;
inline constexpr std::uint8_t kScanUp       = 0x48;
inline constexpr std::uint8_t kScanPageUp   = 0x49;
inline constexpr std::uint8_t kScanLeft     = 0x4B;
inline constexpr std::uint8_t kScanCentre   = 0x4C;  // the keypad's 5 without Num Lock
inline constexpr std::uint8_t kScanRight    = 0x4D;
inline constexpr std::uint8_t kScanEnd      = 0x4F;
inline constexpr std::uint8_t kScanDown     = 0x50;
inline constexpr std::uint8_t kScanPageDown = 0x51;
inline constexpr std::uint8_t kScanInsert   = 0x52;
inline constexpr std::uint8_t kScanDelete   = 0x53;
inline constexpr std::uint8_t kScanF11      = 0x85;
inline constexpr std::uint8_t kScanF12      = 0x86;
// clang-format on

// The scan code of function key Fn, for n in 1..10.
constexpr std::uint8_t scanOfF(int n) { return static_cast<std::uint8_t>(kScanF1 + n - 1); }

// The exit status of a run ended with Ctrl+C: 128 + SIGINT, as a shell
// reports a program that a break ended.
inline constexpr int kInterruptStatus = 130;

}  // namespace console::keys

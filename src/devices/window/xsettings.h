// The X desktop's settings (the XSETTINGS protocol): the property in which
// the settings manager publishes them, read without trusting a byte of it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace devices::window {

// The integer setting `name` (for example "Gtk/EnableAnimations") in the
// bytes of an _XSETTINGS_SETTINGS property, in the byte order the property
// names. Nothing when the setting is missing, is not an integer, or the
// property is cut short or malformed before it.
std::optional<std::int32_t> xsettingsInteger(std::span<const std::uint8_t> property,
                                             std::string_view name);

}  // namespace devices::window

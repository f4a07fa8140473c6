/*
 * Picks the drawing path by tests in a fixed order, where the first one that applies decides; no
 * match means the accelerated path.
 */
#include "devices/window/render_path.h"

#include <string_view>

namespace devices::window {
namespace {

bool isSet(const char* value) { return value != nullptr && *value != '\0'; }

// A set variable counts as "yes" unless it spells out a no, as GL drivers
// read their boolean variables.
bool saysYes(const char* value) {
  if (!isSet(value)) return false;
  std::string_view text = value;
  // Only these exact spellings are a no: "off", for one, counts as yes.
  for (std::string_view no : {"0", "false", "FALSE", "False", "no", "NO", "No", "n", "N"}) {
    if (text == no) return false;
  }
  return true;
}

}  // namespace

RenderPath chooseRenderPath(const RenderEnvironment& environment) {
  // Tested first so that it overrides the rest: any name but "software" gives the accelerated path
  // even without a render node.
  if (isSet(environment.renderDriver)) {
    return std::string_view(environment.renderDriver) == "software" ? RenderPath::Software
                                                                    : RenderPath::Accelerated;
  }
  // From here on, each test can only turn the choice to software.
  if (!environment.gpuRenderNode || saysYes(environment.alwaysSoftware)) {
    return RenderPath::Software;
  }
  if (isSet(environment.galliumDriver)) {
    std::string_view driver = environment.galliumDriver;
    if (driver == "llvmpipe" || driver == "softpipe" || driver == "swr") {
      return RenderPath::Software;
    }
  }
  return RenderPath::Accelerated;
}

}  // namespace devices::window

// The choice of the render path from the machine and its environment.

#include "devices/window/render_path.h"

#include <gtest/gtest.h>

namespace {

using devices::window::RenderEnvironment;
using devices::window::RenderPath;

// Runs a table of environments through chooseRenderPath and compares the path chosen. With no SDL
// driver named, the accelerated path needs a render node and no request for software from the
// other two variables. A named SDL driver outranks all of that, in both directions.
TEST(ChooseRenderPath, SoftwareWithoutAGpuOrWhenASoftwareRasteriserIsAskedFor) {
  struct Case {
    const char* label;
    RenderEnvironment environment;
    RenderPath want;
  };
  // The braces hold, in order, whether there is a render node, then SDL_RENDER_DRIVER,
  // LIBGL_ALWAYS_SOFTWARE and GALLIUM_DRIVER, with nullptr for a variable that is not set. The
  // opengl row sets every other field towards software, so it passes only if the SDL driver is
  // decided first.
  const Case cases[] = {
      {"no render node", {false, nullptr, nullptr, nullptr}, RenderPath::Software},
      {"a render node", {true, nullptr, nullptr, nullptr}, RenderPath::Accelerated},
      {"LIBGL_ALWAYS_SOFTWARE=1", {true, nullptr, "1", nullptr}, RenderPath::Software},
      {"LIBGL_ALWAYS_SOFTWARE=true", {true, nullptr, "true", nullptr}, RenderPath::Software},
      {"LIBGL_ALWAYS_SOFTWARE=0", {true, nullptr, "0", nullptr}, RenderPath::Accelerated},
      {"LIBGL_ALWAYS_SOFTWARE empty", {true, nullptr, "", nullptr}, RenderPath::Accelerated},
      {"GALLIUM_DRIVER=llvmpipe", {true, nullptr, nullptr, "llvmpipe"}, RenderPath::Software},
      {"GALLIUM_DRIVER=softpipe", {true, nullptr, nullptr, "softpipe"}, RenderPath::Software},
      {"GALLIUM_DRIVER=radeonsi", {true, nullptr, nullptr, "radeonsi"}, RenderPath::Accelerated},
      {"SDL_RENDER_DRIVER=software with a GPU",
       {true, "software", nullptr, nullptr},
       RenderPath::Software},
      {"SDL_RENDER_DRIVER=opengl without a GPU",
       {false, "opengl", "1", "llvmpipe"},
       RenderPath::Accelerated},
      {"SDL_RENDER_DRIVER empty", {false, "", nullptr, nullptr}, RenderPath::Software},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(devices::window::chooseRenderPath(c.environment), c.want) << c.label;
  }
}

}  // namespace

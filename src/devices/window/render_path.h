// Which way the window draws, chosen from the machine and the environment
// before any GL library can load.
#pragma once

namespace devices::window {

// Software: the window's own surface, updated rectangle by rectangle; no GL
// library is loaded. Accelerated: an SDL renderer on the GPU, which gets the
// composed screen as a 640 x 350 texture, prescales it into a target texture
// and copies that to the window with linear filtering.
enum class RenderPath { Software, Accelerated };

// What the choice looks at: environment values (null when unset) and whether
// the machine has a GPU render node (/dev/dri/renderD*).
struct RenderEnvironment {
  bool gpuRenderNode = false;
  const char* renderDriver = nullptr;    // SDL_RENDER_DRIVER
  const char* alwaysSoftware = nullptr;  // LIBGL_ALWAYS_SOFTWARE
  const char* galliumDriver = nullptr;   // GALLIUM_DRIVER
};

// SDL_RENDER_DRIVER decides when it is set: "software" gives the software
// path, any other driver the accelerated one. Otherwise the software path
// when there is no GPU render node, when LIBGL_ALWAYS_SOFTWARE is set to a
// true value, or when GALLIUM_DRIVER names a software rasteriser (llvmpipe,
// softpipe, swr); the accelerated path otherwise.
RenderPath chooseRenderPath(const RenderEnvironment& environment);

}  // namespace devices::window

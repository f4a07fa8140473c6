// The floor for the window's launch: the least an SDL program does to map a
// window of a given size that shows a picture through its software surface.
// desktop_bench times it beside the program. usage: launch_floor WIDTH HEIGHT
#include <SDL.h>

#include <cstdlib>

int main(int argc, char** argv) {
  int width = argc > 2 ? std::atoi(argv[1]) : 640;
  int height = argc > 2 ? std::atoi(argv[2]) : 480;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window =
      SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, 0);
  SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
  if (surface == nullptr) return 1;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  SDL_UpdateWindowSurface(window);
  SDL_Event event;
  while (SDL_WaitEvent(&event) != 0 && event.type != SDL_QUIT) {
  }
  SDL_Quit();
  return 0;
}

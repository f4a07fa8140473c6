// Every SDL2 function the program calls, one row each: its result, its
// name, its parameters as SDL's headers declare them, and the arguments they
// are passed on as. sdl_library.cpp makes of each row a pointer that the
// loaded library fills and a definition of the function that calls through
// it; a row that does not match SDL's own declaration does not compile.
// A call of an SDL function not in this table fails to link: add its row
// (and raise kOldestVersion in sdl_library.h if the function is newer).
#pragma once

// clang-format off
#define BRINTLE_SDL_FUNCTIONS(F) \
  F(SDL_PixelFormat*, SDL_AllocFormat, (Uint32 pixel_format), (pixel_format)) \
  F(void, SDL_CloseAudioDevice, (SDL_AudioDeviceID dev), (dev)) \
  F(int, SDL_ConvertPixels, (int width, int height, Uint32 src_format, const void* src, int src_pitch, Uint32 dst_format, void* dst, int dst_pitch), (width, height, src_format, src, src_pitch, dst_format, dst, dst_pitch)) \
  F(SDL_Renderer*, SDL_CreateRenderer, (SDL_Window* window, int index, Uint32 flags), (window, index, flags)) \
  F(SDL_Surface*, SDL_CreateRGBSurfaceWithFormatFrom, (void* pixels, int width, int height, int depth, int pitch, Uint32 format), (pixels, width, height, depth, pitch, format)) \
  F(SDL_Texture*, SDL_CreateTexture, (SDL_Renderer* renderer, Uint32 format, int access, int w, int h), (renderer, format, access, w, h)) \
  F(SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags), (title, x, y, w, h, flags)) \
  F(void, SDL_DestroyRenderer, (SDL_Renderer* renderer), (renderer)) \
  F(void, SDL_DestroyTexture, (SDL_Texture* texture), (texture)) \
  F(void, SDL_DestroyWindow, (SDL_Window* window), (window)) \
  F(void, SDL_FreeFormat, (SDL_PixelFormat* format), (format)) \
  F(void, SDL_FreeSurface, (SDL_Surface* surface), (surface)) \
  F(char*, SDL_GetClipboardText, (), ()) \
  F(int, SDL_GetDisplayBounds, (int displayIndex, SDL_Rect* rect), (displayIndex, rect)) \
  F(int, SDL_GetDisplayUsableBounds, (int displayIndex, SDL_Rect* rect), (displayIndex, rect)) \
  F(char*, SDL_GetPrimarySelectionText, (), ()) \
  F(int, SDL_GetRendererOutputSize, (SDL_Renderer* renderer, int* w, int* h), (renderer, w, h)) \
  F(int, SDL_GetWindowBordersSize, (SDL_Window* window, int* top, int* left, int* bottom, int* right), (window, top, left, bottom, right)) \
  F(int, SDL_GetWindowDisplayIndex, (SDL_Window* window), (window)) \
  F(int, SDL_GetWindowDisplayMode, (SDL_Window* window, SDL_DisplayMode* mode), (window, mode)) \
  F(Uint32, SDL_GetWindowFlags, (SDL_Window* window), (window)) \
  F(void, SDL_GetWindowPosition, (SDL_Window* window, int* x, int* y), (window, x, y)) \
  F(void, SDL_GetWindowSize, (SDL_Window* window, int* w, int* h), (window, w, h)) \
  F(SDL_Surface*, SDL_GetWindowSurface, (SDL_Window* window), (window)) \
  F(SDL_bool, SDL_GetWindowWMInfo, (SDL_Window* window, SDL_SysWMinfo* info), (window, info)) \
  F(SDL_bool, SDL_HasEvent, (Uint32 type), (type)) \
  F(int, SDL_InitSubSystem, (Uint32 flags), (flags)) \
  F(void, SDL_LockAudioDevice, (SDL_AudioDeviceID dev), (dev)) \
  F(int, SDL_LockSurface, (SDL_Surface* surface), (surface)) \
  F(int, SDL_LockTexture, (SDL_Texture* texture, const SDL_Rect* rect, void** pixels, int* pitch), (texture, rect, pixels, pitch)) \
  F(Uint32, SDL_MapRGB, (const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b), (format, r, g, b)) \
  F(SDL_AudioDeviceID, SDL_OpenAudioDevice, (const char* device, int iscapture, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained, int allowed_changes), (device, iscapture, desired, obtained, allowed_changes)) \
  F(void, SDL_PauseAudioDevice, (SDL_AudioDeviceID dev, int pause_on), (dev, pause_on)) \
  F(int, SDL_PollEvent, (SDL_Event* event), (event)) \
  F(void, SDL_PumpEvents, (), ()) \
  F(int, SDL_PushEvent, (SDL_Event* event), (event)) \
  F(int, SDL_QueryTexture, (SDL_Texture* texture, Uint32* format, int* access, int* w, int* h), (texture, format, access, w, h)) \
  F(void, SDL_QuitSubSystem, (Uint32 flags), (flags)) \
  F(void, SDL_RaiseWindow, (SDL_Window* window), (window)) \
  F(int, SDL_RenderClear, (SDL_Renderer* renderer), (renderer)) \
  F(int, SDL_RenderCopy, (SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* srcrect, const SDL_Rect* dstrect), (renderer, texture, srcrect, dstrect)) \
  F(void, SDL_RenderPresent, (SDL_Renderer* renderer), (renderer)) \
  F(int, SDL_RenderReadPixels, (SDL_Renderer* renderer, const SDL_Rect* rect, Uint32 format, void* pixels, int pitch), (renderer, rect, format, pixels, pitch)) \
  F(SDL_bool, SDL_RenderTargetSupported, (SDL_Renderer* renderer), (renderer)) \
  F(SDL_bool, SDL_ResetHint, (const char* name), (name)) \
  F(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value)) \
  F(int, SDL_SetRenderDrawColor, (SDL_Renderer* renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a), (renderer, r, g, b, a)) \
  F(int, SDL_SetRenderTarget, (SDL_Renderer* renderer, SDL_Texture* texture), (renderer, texture)) \
  F(int, SDL_SetTextureBlendMode, (SDL_Texture* texture, SDL_BlendMode blendMode), (texture, blendMode)) \
  F(int, SDL_SetTextureScaleMode, (SDL_Texture* texture, SDL_ScaleMode scaleMode), (texture, scaleMode)) \
  F(int, SDL_SetWindowFullscreen, (SDL_Window* window, Uint32 flags), (window, flags)) \
  F(void, SDL_SetWindowIcon, (SDL_Window* window, SDL_Surface* icon), (window, icon)) \
  F(void, SDL_SetWindowMinimumSize, (SDL_Window* window, int min_w, int min_h), (window, min_w, min_h)) \
  F(void, SDL_SetWindowPosition, (SDL_Window* window, int x, int y), (window, x, y)) \
  F(void, SDL_SetWindowSize, (SDL_Window* window, int w, int h), (window, w, h)) \
  F(void, SDL_SetWindowTitle, (SDL_Window* window, const char* title), (window, title)) \
  F(void, SDL_ShowWindow, (SDL_Window* window), (window)) \
  F(void, SDL_StartTextInput, (), ()) \
  F(void, SDL_TLSCleanup, (), ()) \
  F(void, SDL_UnlockAudioDevice, (SDL_AudioDeviceID dev), (dev)) \
  F(void, SDL_UnlockSurface, (SDL_Surface* surface), (surface)) \
  F(void, SDL_UnlockTexture, (SDL_Texture* texture), (texture)) \
  F(int, SDL_UpdateWindowSurfaceRects, (SDL_Window* window, const SDL_Rect* rects, int numrects), (window, rects, numrects)) \
  F(int, SDL_WaitEventTimeout, (SDL_Event* event, int timeout), (event, timeout)) \
  F(void, SDL_free, (void* mem), (mem)) \
  F(char*, SDL_getenv, (const char* name), (name))
// clang-format on

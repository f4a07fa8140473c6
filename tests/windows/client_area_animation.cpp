// Windows' "show animations in Windows" setting (client area animations),
// for the tests under wine: read it, or turn it on or off as the system's
// settings do, saved for the user and announced to the running programs.
//
//   client_area_animation.exe [on|off]
//
// Prints the setting as the system then gives it, "on" or "off". Status 1
// where the system does not give or take it, 2 for any other argument.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc > 2 ||
      (argc == 2 && std::strcmp(argv[1], "on") != 0 && std::strcmp(argv[1], "off") != 0)) {
    std::fputs("usage: client_area_animation.exe [on|off]\n", stderr);
    return 2;
  }
  if (argc == 2) {
    // The new value is the pointer argument itself.
    BOOL on = std::strcmp(argv[1], "on") == 0 ? TRUE : FALSE;
    if (SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0,
                              reinterpret_cast<void*>(static_cast<INT_PTR>(on)),
                              SPIF_UPDATEINIFILE | SPIF_SENDCHANGE) == 0) {
      std::fprintf(stderr, "SPI_SETCLIENTAREAANIMATION failed (error %lu)\n", GetLastError());
      return 1;
    }
  }
  BOOL on = TRUE;
  if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &on, 0) == 0) {
    std::fprintf(stderr, "SPI_GETCLIENTAREAANIMATION failed (error %lu)\n", GetLastError());
    return 1;
  }
  std::puts(on != FALSE ? "on" : "off");
  return 0;
}

# The sources of each layer, listed once: the desktop build (CMakeLists.txt)
# and the browser edition's build (web/CMakeLists.txt) both make their
# libraries from these lists. A program's entry (main.cpp) is in none of them.
# A new source file is added here, to the list of its folder. What differs
# between systems is in src/platform/, whose posix/ and windows/ folders
# implement the same headers: the list takes one folder or the other.
set(BRINTLE_SRC ${CMAKE_CURRENT_LIST_DIR}/../src)
cmake_path(NORMAL_PATH BRINTLE_SRC)

# brintle_sources(VAR folder file...): VAR is the files of src/folder.
function(brintle_sources var folder)
  list(TRANSFORM ARGN PREPEND ${BRINTLE_SRC}/${folder}/)
  set(${var} ${ARGN} PARENT_SCOPE)
endfunction()

# The system: the POSIX folder everywhere but on Windows (the browser's
# build takes it too, emscripten's system being a POSIX one), and the
# shared folder for both.
if(WIN32)
  set(platform_folder platform/windows)
else()
  set(platform_folder platform/posix)
endif()
brintle_sources(platform_system_sources ${platform_folder}
  directories.cpp errors.cpp files.cpp log_file.cpp standard_streams.cpp system_words.cpp)
# What both systems' C runtimes give alike, built for either.
brintle_sources(platform_shared_sources platform/shared
  clock.cpp new_file.cpp read_blocks.cpp standard_output.cpp)
set(BRINTLE_PLATFORM_SOURCES ${platform_system_sources} ${platform_shared_sources})
# What only the desktop's front ends use of it: signals, a quiet standard
# error.
brintle_sources(BRINTLE_PLATFORM_DEVICE_SOURCES ${platform_folder}
  quiet_stderr.cpp signals.cpp)

brintle_sources(BRINTLE_CONSOLE_SOURCES console
  codepage.cpp console.cpp font.cpp paste.cpp random.cpp values.cpp)
brintle_sources(BRINTLE_EFFECTS_SOURCES effects
  celebration.cpp thinking.cpp)
brintle_sources(BRINTLE_MEMORY_SOURCES memory
  files.cpp memory_commands.cpp statement_store.cpp)
brintle_sources(BRINTLE_ENGINE_SOURCES engine
  association.cpp dispatcher.cpp input.cpp question_replies.cpp reflection.cpp
  statement_replies.cpp words.cpp)
brintle_sources(BRINTLE_CHAT_SOURCES chat
  chat.cpp command_line.cpp command_runner.cpp data_directory.cpp names.cpp output.cpp
  run_options.cpp screens.cpp session.cpp)
# The desktop program's own parts, beside its entry (app/main.cpp).
brintle_sources(BRINTLE_APP_SOURCES app
  run_log.cpp)

# The front ends, a folder each, and what they share.
# SDL2 is loaded when first wanted on the desktop (sdl_library.cpp) and
# linked into the Windows program (sdl_library_linked.cpp).
if(WIN32)
  set(sdl_library sdl_library_linked.cpp)
else()
  set(sdl_library sdl_library.cpp)
endif()
brintle_sources(BRINTLE_DEVICES_SHARED_SOURCES devices/shared
  ${sdl_library} sdl_speaker.cpp transcript.cpp)
brintle_sources(BRINTLE_DEVICES_WINDOW_SOURCES devices/window
  compose.cpp cursor.cpp icon_pixels.cpp render_path.cpp scaler.cpp window.cpp window_size.cpp
  workers.cpp x11_desktop.cpp xsettings.cpp)
# The Windows build has no terminal front end: terminal_windows.cpp says so
# in terminal.cpp's place.
# zlib, too, is loaded when first wanted on the desktop (zlib_library.cpp)
# and linked into the Windows program (zlib_library_linked.cpp).
if(WIN32)
  set(terminal_device terminal_windows.cpp zlib_library_linked.cpp)
else()
  set(terminal_device terminal.cpp zlib_library.cpp)
endif()
brintle_sources(BRINTLE_DEVICES_TERMINAL_SOURCES devices/terminal
  capabilities.cpp frame_writer.cpp input_splitter.cpp keys.cpp picture_pacer.cpp pictures.cpp
  ${terminal_device})
brintle_sources(BRINTLE_DEVICES_PLAIN_SOURCES devices/plain
  plain.cpp)
# The browser's device builds only with emscripten; its key mapping builds
# (and is tested) everywhere.
brintle_sources(BRINTLE_DEVICES_WEB_PARTS_SOURCES devices/web
  key_map.cpp)
brintle_sources(BRINTLE_DEVICES_WEB_SOURCES devices/web
  web.cpp)

# The sources of each layer, listed once: the desktop build (CMakeLists.txt)
# and the browser edition's build (web/CMakeLists.txt) both make their
# libraries from these lists. A program's entry (main.cpp) is in none of them.
# A new source file is added here, to the list of its folder. A file's
# Windows counterpart (NAME_windows.cpp beside it) is not listed: the Windows
# build takes it in the file's place (cmake/Platform.cmake).
set(BRINTLE_SRC ${CMAKE_CURRENT_LIST_DIR}/../src)
cmake_path(NORMAL_PATH BRINTLE_SRC)

# brintle_sources(VAR folder file...): VAR is the files of src/folder.
function(brintle_sources var folder)
  list(TRANSFORM ARGN PREPEND ${BRINTLE_SRC}/${folder}/)
  set(${var} ${ARGN} PARENT_SCOPE)
endfunction()

brintle_sources(BRINTLE_CONSOLE_SOURCES console
  codepage.cpp console.cpp font.cpp paste.cpp random.cpp values.cpp)
brintle_sources(BRINTLE_EFFECTS_SOURCES effects
  celebration.cpp thinking.cpp)
brintle_sources(BRINTLE_MEMORY_SOURCES memory
  file_access.cpp file_failures.cpp memory_commands.cpp statement_store.cpp)
brintle_sources(BRINTLE_ENGINE_SOURCES engine
  association.cpp dispatcher.cpp input.cpp question_replies.cpp reflection.cpp
  statement_replies.cpp words.cpp)
brintle_sources(BRINTLE_CHAT_SOURCES chat
  chat.cpp command_line.cpp data_directory.cpp memory_command.cpp names.cpp output.cpp
  run_options.cpp screens.cpp session.cpp)

# The front ends, a folder each, and what they share.
brintle_sources(BRINTLE_DEVICES_SHARED_SOURCES devices/shared
  sdl_speaker.cpp signals.cpp transcript.cpp)
brintle_sources(BRINTLE_DEVICES_WINDOW_SOURCES devices/window
  window.cpp window_parts.cpp)
brintle_sources(BRINTLE_DEVICES_TERMINAL_SOURCES devices/terminal
  capabilities.cpp frame_writer.cpp input_splitter.cpp keys.cpp picture_pacer.cpp pictures.cpp
  terminal.cpp)
brintle_sources(BRINTLE_DEVICES_PLAIN_SOURCES devices/plain
  plain.cpp)
# The browser's device builds only with emscripten; its key mapping builds
# (and is tested) everywhere.
brintle_sources(BRINTLE_DEVICES_WEB_PARTS_SOURCES devices/web
  key_map.cpp)
brintle_sources(BRINTLE_DEVICES_WEB_SOURCES devices/web
  web.cpp)

cmake_minimum_required(VERSION 3.25)
# Copies the text file INPUT to OUTPUT with Windows line ends (Notepad before
# Windows 10 shows a file of bare line feeds as one line), VERSION put in
# for @VERSION@ when given. Run with cmake -P.
file(READ "${INPUT}" text)
if(DEFINED VERSION)
  string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")

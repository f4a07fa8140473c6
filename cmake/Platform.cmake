# Which of a layer's sources the platform builds. A file `NAME_windows.cpp`
# is the Windows counterpart of `NAME.cpp` beside it: the Windows build takes
# it in its place, every other build leaves it out. A POSIX file with no
# Windows counterpart yet is named in BRINTLE_POSIX_ONLY (the terminal front
# end is one: its Windows counterpart says that this build has none).
set(BRINTLE_POSIX_ONLY)

# Filters the list in the variable `sources_var` for the platform built.
function(brintle_platform_sources sources_var)
  set(sources ${${sources_var}})
  if(WIN32)
    foreach(source ${sources})
      if(source MATCHES "^(.*)_windows\\.cpp$")
        list(REMOVE_ITEM sources "${CMAKE_MATCH_1}.cpp")
      endif()
    endforeach()
  else()
    list(FILTER sources EXCLUDE REGEX ".*_windows\\.cpp$")
  endif()
  set(${sources_var} ${sources} PARENT_SCOPE)
endfunction()

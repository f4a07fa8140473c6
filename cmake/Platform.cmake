# Which file of a layer's list the platform builds. A file `NAME_windows.cpp`
# beside `NAME.cpp` is its Windows counterpart: the Windows build takes it in
# the place of `NAME.cpp`; every other build, and the lists themselves
# (cmake/Layers.cmake), name only `NAME.cpp`.

# Replaces, in the list in the variable `sources_var`, each file that has a
# Windows counterpart by that counterpart, when building for Windows.
function(brintle_platform_sources sources_var)
  if(NOT WIN32)
    return()
  endif()
  set(chosen)
  foreach(source ${${sources_var}})
    string(REGEX REPLACE "\\.cpp$" "_windows.cpp" counterpart "${source}")
    if(EXISTS "${counterpart}")
      list(APPEND chosen "${counterpart}")
    else()
      list(APPEND chosen "${source}")
    endif()
  endforeach()
  set(${sources_var} ${chosen} PARENT_SCOPE)
endfunction()

# Writes OUTPUT as `gzip -9n` of INPUT (no name, no date in the header, so
# that the same text always gives the same bytes). With VERSION set, the
# version in a manual page's .TH line becomes VERSION first, so that the
# installed page shows the project's one version.
#   cmake -DINPUT=... -DOUTPUT=... [-DVERSION=...] -P GzipDoc.cmake
file(READ "${INPUT}" text)
if(DEFINED VERSION)
  string(REGEX REPLACE "(\n?\\.TH [^\n]*\"brintle )[^\"]*\"" "\\1${VERSION}\"" text "${text}")
endif()
get_filename_component(name "${OUTPUT}" NAME_WLE)
set(plain "${OUTPUT}.tmp/${name}")
file(WRITE "${plain}" "${text}")
execute_process(COMMAND gzip -9nf "${plain}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip -9n ${plain} failed")
endif()
file(RENAME "${plain}.gz" "${OUTPUT}")
file(REMOVE_RECURSE "${OUTPUT}.tmp")

# Refuses an #include that spells a relative path ("../map/curves.h"): it
# would find another folder's header beside the ones a library exports, past
# the layers' one-way rule. Run when configuring (included from the top
# CMakeLists.txt) and as the test relative_includes
# (cmake -DTW_SOURCE_DIR=... -P cmake/relative_includes.cmake).
if(NOT TW_SOURCE_DIR)
  set(TW_SOURCE_DIR ${CMAKE_SOURCE_DIR})
endif()
file(GLOB_RECURSE tw_scanned RELATIVE ${TW_SOURCE_DIR}
  ${TW_SOURCE_DIR}/*.cpp ${TW_SOURCE_DIR}/*.h ${TW_SOURCE_DIR}/*.c)
list(FILTER tw_scanned EXCLUDE REGEX "^(build[^/]*|run|dist|web/node_modules)/")
set(tw_relative "")
foreach(f ${tw_scanned})
  file(STRINGS ${TW_SOURCE_DIR}/${f} bad REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
  if(bad)
    list(APPEND tw_relative "${f}: ${bad}")
  endif()
endforeach()
if(tw_relative)
  list(JOIN tw_relative "\n  " tw_relative)
  message(FATAL_ERROR "an #include reaches another folder by a relative path:\n  ${tw_relative}")
endif()

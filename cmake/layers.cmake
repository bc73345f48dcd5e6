# One library per folder, with one-way dependencies that the build enforces:
#   - includes: the source root is on no include path. Each library exports
#     its own headers through a folder of links in the build tree, at their
#     root-relative paths, so a source sees only the headers of its own
#     library and of the libraries it links;
#   - calls: each library is also linked whole into an empty program with
#     only the libraries below it (tw_check_<name> in checks/, built by
#     default), so a call upward is an undefined reference.

# Exports the given headers (paths from the source root) of a target.
function(tw_headers target scope)
  set(dir ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${dir})
  foreach(h ${ARGN})
    get_filename_component(sub ${h} DIRECTORY)
    file(MAKE_DIRECTORY ${dir}/${sub})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${h} ${dir}/${h} SYMBOLIC COPY_ON_ERROR)
  endforeach()
  target_include_directories(${target} ${scope} ${dir})
endfunction()

# Links the library whole, with what it links and the OS layer, into an
# empty program.
function(tw_link_check lib)
  string(REGEX REPLACE "^tw_" "tw_check_" check ${lib})
  add_executable(${check} ${CMAKE_SOURCE_DIR}/cmake/check_main.cpp)
  target_link_libraries(${check} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  set_target_properties(${check} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/checks)
endfunction()

# tw_layer(name folder [DEPS lib...] [EXCLUDE source...]): the library
# tw_<name> of the folder's sources and headers, linking DEPS.
function(tw_layer name folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DEPS;EXCLUDE")
  file(GLOB sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  if(arg_EXCLUDE)
    list(REMOVE_ITEM sources ${arg_EXCLUDE})
  endif()
  set(lib tw_${name})
  # Declared lowest first: a library may link only those declared before it,
  # so the libraries cannot form a cycle.
  foreach(dep ${arg_DEPS})
    if(NOT TARGET ${dep})
      message(FATAL_ERROR "${lib} links ${dep}, which is not declared below it")
    endif()
  endforeach()
  if(sources)
    add_library(${lib} STATIC ${sources})
    target_link_libraries(${lib} PUBLIC ${arg_DEPS})
    tw_headers(${lib} PUBLIC ${headers})
    tw_link_check(${lib})
  else()
    add_library(${lib} INTERFACE)
    target_link_libraries(${lib} INTERFACE ${arg_DEPS})
    tw_headers(${lib} INTERFACE ${headers})
  endif()
endfunction()

# The OS layer: tw_os_api is the interface (os.h); tw_os_posix,
# tw_os_windows or tw_os_wasi (the POSIX layer over a table of WASI's calls,
# with os_wasi*.cpp for what WebAssembly does without: signals, traps,
# processes) implements it for the platform. On POSIX the layer makes its
# system calls through a table (os_posix_calls.h, target tw_os_posix_calls)
# in which tw_os_memory, the tests' twin, puts calls of its own: scripted
# faults and the standard streams in memory, over the same compiled layer.
# Libraries link tw_os, which brings the interface and, at the final link,
# the implementation that the executable asks for: the twin (with the
# platform layer under it) when its TW_MEMORY_OS property is set, the
# platform's alone otherwise.
function(tw_os_layer)
  add_library(tw_os_api INTERFACE)
  tw_headers(tw_os_api INTERFACE os/os.h)
  # The floating-point unit is fpenv's, below the layer.
  target_link_libraries(tw_os_api INTERFACE tw_fpenv)
  if(WIN32)
    set(platform tw_os_windows)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/os/os_windows*.cpp)
  elseif(CMAKE_SYSTEM_NAME STREQUAL "WASI")
    set(platform tw_os_wasi)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/os/os_wasi*.cpp)
    list(APPEND sources ${CMAKE_SOURCE_DIR}/os/os_posix.cpp)
  else()
    set(platform tw_os_posix)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/os/os_posix*.cpp)
  endif()
  add_library(${platform} STATIC ${sources})
  target_link_libraries(${platform} PUBLIC tw_os_api)
  tw_link_check(${platform})
  set(impl ${platform})
  if(NOT WIN32)
    # The table is seen only by the layer, the twin and the tests that ask.
    add_library(tw_os_posix_calls INTERFACE)
    tw_headers(tw_os_posix_calls INTERFACE os/os_posix_calls.h)
    target_link_libraries(${platform} PRIVATE tw_os_posix_calls)
  endif()
  if(platform STREQUAL "tw_os_wasi")
    # wasi-libc's <signal.h> names the signals only when asked to.
    target_compile_definitions(tw_os_wasi PRIVATE _WASI_EMULATED_SIGNAL)
  elseif(NOT WIN32)
    add_library(tw_os_memory STATIC ${CMAKE_SOURCE_DIR}/os/os_memory.cpp)
    target_link_libraries(tw_os_memory PUBLIC tw_os_api ${platform} PRIVATE tw_os_posix_calls)
    tw_headers(tw_os_memory PUBLIC os/os_memory.h)
    tw_link_check(tw_os_memory)
    set(impl "$<IF:$<BOOL:$<TARGET_PROPERTY:TW_MEMORY_OS>>,tw_os_memory,${platform}>")
  endif()
  add_library(tw_os INTERFACE)
  target_link_libraries(tw_os INTERFACE tw_os_api ${impl})
endfunction()

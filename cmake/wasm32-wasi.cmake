# The program as a WebAssembly module (wasm32-wasi) with Debian's clang-14,
# lld-14, wasi-libc and libc++ for wasm32; run through Node's WASI
# (tools/wasi-run.mjs), which CMake and the tests start every module with:
#   cmake -S . -B build-wasm -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-wasi.cmake
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
# CMake 3.25 has no platform file for WASI: ours (cmake/Platform/WASI.cmake).
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})

set(TW_WASM_LLVM_VERSION 14 CACHE STRING "Version suffix of the clang that builds the module")
set(CMAKE_C_COMPILER clang-${TW_WASM_LLVM_VERSION})
set(CMAKE_CXX_COMPILER clang++-${TW_WASM_LLVM_VERSION})
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# Debian puts wasi-libc and libc++ for wasm32 under /usr (include/wasm32-wasi,
# lib/wasm32-wasi), where clang looks for them under its sysroot.
set(CMAKE_SYSROOT /usr)
# No exceptions in this target: libc++ for wasm32 is built without them.
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR node --no-warnings ${CMAKE_CURRENT_LIST_DIR}/../tools/wasi-run.mjs)

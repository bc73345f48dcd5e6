# Cross build for 64-bit ARM Linux with Debian's cross compiler, run through
# qemu-user (no binfmt handler needed: CMake and the tests start every arm64
# program through the emulator below):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TW_ARM64_PREFIX aarch64-linux-gnu CACHE STRING "Target triple of the arm64 cross tools")
set(CMAKE_C_COMPILER ${TW_ARM64_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${TW_ARM64_PREFIX}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${TW_ARM64_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${TW_ARM64_PREFIX})

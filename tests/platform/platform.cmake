# The other builds checked against this one, each under its own label (and
# the label platform), when its folder is given; tools/test.sh gives them all
# and builds each before running its label:
#   ctest --test-dir build -L wine
# The native suite alone: ctest -LE platform.
set(TW_FLAGS_BUILD "" CACHE PATH
  "Build made with -DTW_FP_FLAGS=ON (label flags)")
set(TW_SOFT_BUILD "" CACHE PATH
  "Build made with -DTW_FP_SOFT=ON (label soft)")
set(TW_WINDOWS_BUILD "" CACHE PATH
  "Build of the windows preset, run under Wine (label wine)")
set(TW_ARM64_BUILD "" CACHE PATH
  "Build of the arm64 preset, run under qemu-user (label arm64)")
set(TW_ARM64_RUNNER qemu-aarch64 -L /usr/aarch64-linux-gnu CACHE STRING
  "Command that runs an arm64 program here")
set(TW_WASM_BUILD "" CACHE PATH
  "Build of the wasm preset, run under Node (label wasm; its page: label web)")
set(TW_PACKAGES_DIR "" CACHE PATH
  "Folder of the packages built by tools/package.sh (label packages)")
set(TW_PACKAGES_BUILD ${CMAKE_SOURCE_DIR}/build-pkg CACHE PATH
  "The release build that tools/package.sh packs, for cmake --install")

set(tw_platform ${CMAKE_CURRENT_SOURCE_DIR}/platform)

function(tw_platform_test label name)
  add_test(NAME ${label}_${name} COMMAND ${ARGN})
  set_tests_properties(${label}_${name} PROPERTIES LABELS "platform;${label}" TIMEOUT 3600
    SKIP_RETURN_CODE 77)
endfunction()

# tw_compare(LABEL COMMAND...): the program of another build, started by
# COMMAND (a runner, if any, and the program), against this build's over the
# run and failure cases and random failing sets (tests/platform/compare.sh).
function(tw_compare label)
  tw_platform_test(${label} compare ${tw_platform}/compare.sh
    --cases ${CMAKE_CURRENT_SOURCE_DIR}/cases/runs.txt
    --cases ${CMAKE_CURRENT_SOURCE_DIR}/cases/failures.txt
    $<TARGET_FILE:twophmap> -- ${ARGN})
endfunction()

# tw_suite(LABEL BUILD TEST...): test programs of another build of this tree
# (built there), run from here.
function(tw_suite label build)
  foreach(t ${ARGN})
    tw_platform_test(${label} ${t} ${build}/tests/${t})
  endforeach()
endfunction()

if(TW_FLAGS_BUILD)
  # Floating-point failures found in the flags instead of by traps: the
  # same reports.
  tw_suite(flags ${TW_FLAGS_BUILD} failure_test map_test format_test)
  tw_compare(flags ${TW_FLAGS_BUILD}/twophmap)
endif()

if(TW_SOFT_BUILD)
  # Floating-point failures found in the program's own arithmetic, with no
  # traps or flags (as on WebAssembly): the same reports.
  tw_suite(soft ${TW_SOFT_BUILD} failure_test failure_position_test fpenv_test)
  tw_compare(soft ${TW_SOFT_BUILD}/twophmap)
endif()

if(TW_WINDOWS_BUILD)
  set(wine ${tw_platform}/wine/wine.sh)
  set(args ${TW_WINDOWS_BUILD} $<TARGET_FILE:twophmap>)
  # One Wine prefix for the parts, made first and ended last: no Wine
  # process outlives them.
  tw_platform_test(wine prefix_start ${wine} start ${args})
  tw_platform_test(wine prefix_stop ${wine} stop ${args})
  set_tests_properties(wine_prefix_start PROPERTIES FIXTURES_SETUP wine_prefix)
  set_tests_properties(wine_prefix_stop PROPERTIES FIXTURES_CLEANUP wine_prefix)
  set(parts compare launch launcher console)
  foreach(part ${parts})
    tw_platform_test(wine ${part} ${wine} ${part} ${args})
  endforeach()
  tw_platform_test(wine pow_bits ${tw_platform}/powbits.sh native windows
    $<TARGET_FILE:powfix_check> -- wine ${TW_WINDOWS_BUILD}/wine/powfix_check.exe)
  list(TRANSFORM parts PREPEND wine_)
  set_tests_properties(${parts} wine_pow_bits PROPERTIES FIXTURES_REQUIRED wine_prefix)
  set_tests_properties(wine_prefix_start wine_prefix_stop ${parts} wine_pow_bits PROPERTIES
    ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine/prefix;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
endif()

if(TW_ARM64_BUILD)
  # The cross build's own suite under the emulator, where the tests run some
  # twenty times slower: the random digit check runs a million doubles
  # instead of ten, as in the sanitizer build.
  tw_platform_test(arm64 suite ${CMAKE_CTEST_COMMAND} --test-dir ${TW_ARM64_BUILD}
    --output-on-failure -j2)
  set_tests_properties(arm64_suite PROPERTIES ENVIRONMENT TW_DIGITS_COUNT=1000000)
  tw_compare(arm64 ${TW_ARM64_RUNNER} ${TW_ARM64_BUILD}/twophmap)
  tw_platform_test(arm64 pow_bits ${tw_platform}/powbits.sh x86-64 arm64
    $<TARGET_FILE:powfix_check> -- ${TW_ARM64_RUNNER} ${TW_ARM64_BUILD}/tests/powfix_check)
endif()

if(TW_WASM_BUILD)
  # The module's own suite under Node, with a million doubles in the random
  # digit check as under the sanitizers; then the module beside this build's
  # program.
  tw_platform_test(wasm suite ${CMAKE_CTEST_COMMAND} --test-dir ${TW_WASM_BUILD}
    --output-on-failure -j2)
  set_tests_properties(wasm_suite PROPERTIES ENVIRONMENT TW_DIGITS_COUNT=1000000)
  foreach(part compare launch console)
    tw_platform_test(wasm ${part} ${tw_platform}/wasm/wasm.sh ${part}
      ${TW_WASM_BUILD} $<TARGET_FILE:twophmap>)
  endforeach()
  tw_platform_test(wasm pow_bits ${tw_platform}/powbits.sh x86-64 wasm
    $<TARGET_FILE:powfix_check> -- node --no-warnings ${CMAKE_SOURCE_DIR}/tools/wasi-run.mjs
    ${TW_WASM_BUILD}/tests/powfix_check.wasm)
  # The page of that build in headless Chromium (its `web` target).
  tw_platform_test(web page ${tw_platform}/web.sh ${TW_WASM_BUILD}
    $<TARGET_FILE:twophmap> $<TARGET_FILE:twophmap-points>)
endif()

if(TW_PACKAGES_DIR)
  set(win ${TW_WINDOWS_BUILD})
  if(NOT win)
    set(win ${CMAKE_SOURCE_DIR}/build-win)
  endif()
  foreach(part deb tgz install arm64 zip)
    tw_platform_test(packages ${part} ${tw_platform}/packages.sh ${part}
      ${TW_PACKAGES_DIR} ${TW_PACKAGES_BUILD} ${win})
  endforeach()
endif()

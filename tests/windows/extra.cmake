# CTest tests of the Linux build that cross-compile the Windows side with mingw-w64 and run its tests under
# wine, in a wine prefix made fresh by each run (tests/windows/wine_driver.sh).

option(QUARN_WINDOWS_CHECK "Cross-compile the Windows side and run its tests under wine" ${QUARN_FULL_BUILD})
if(NOT QUARN_WINDOWS_CHECK)
  return()
endif()

find_program(QUARN_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(QUARN_MINGW_WINDRES x86_64-w64-mingw32-windres)
find_path(QUARN_WINE_DIR wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT QUARN_MINGW_CXX OR NOT QUARN_MINGW_WINDRES OR NOT QUARN_WINE_DIR)
  message(FATAL_ERROR "The Windows check needs g++-mingw-w64-x86-64-posix, binutils-mingw-w64-x86-64 and wine64 "
                      "(scripts/setup installs them); configure with -DQUARN_WINDOWS_CHECK=OFF to leave it out")
endif()

set(_quarn_driver ${PROJECT_SOURCE_DIR}/tests/windows/wine_driver.sh)
set(_quarn_driver_env
  QUARN_SOURCE_DIR=${PROJECT_SOURCE_DIR}
  QUARN_WINDOWS_BUILD_DIR=${CMAKE_BINARY_DIR}/windows
  QUARN_WINE_DIR=${QUARN_WINE_DIR})

add_test(NAME windows.prefix COMMAND bash ${_quarn_driver} prefix)
set_tests_properties(windows.prefix PROPERTIES FIXTURES_SETUP windows_prefix TIMEOUT 300)
add_test(NAME windows.build COMMAND bash ${_quarn_driver} build)
# The first run also cross-compiles the third-party libraries (scripts/windows-deps).
set_tests_properties(windows.build PROPERTIES FIXTURES_SETUP windows_build TIMEOUT 1800)
add_test(NAME windows.stop COMMAND bash ${_quarn_driver} stop)
set_tests_properties(windows.stop PROPERTIES FIXTURES_CLEANUP windows_prefix TIMEOUT 60)
set_tests_properties(windows.prefix windows.build windows.stop PROPERTIES
  ENVIRONMENT "${_quarn_driver_env}" LABELS windows)

# One CTest test per executable of tests/windows/CMakeLists.txt.
foreach(_exe quarn_windows_platform_tests quarn_windows_core_tests)
  add_test(NAME windows.${_exe} COMMAND bash ${_quarn_driver} run ${_exe})
  set_tests_properties(windows.${_exe} PROPERTIES
    FIXTURES_REQUIRED "windows_prefix;windows_build" ENVIRONMENT "${_quarn_driver_env}"
    TIMEOUT 300 LABELS "unit;windows")
endforeach()

# The end to end run: a Linux program that starts the loopback stack and drives quarn-ipc.exe under wine.
set(_quarn_windows_tree ${CMAKE_BINARY_DIR}/windows/tree)
add_executable(quarn_windows_wine_tests ${CMAKE_CURRENT_LIST_DIR}/ipc_under_wine_test.cpp)
target_link_libraries(quarn_windows_wine_tests PRIVATE quarn_test_support GTest::gtest_main)
target_compile_definitions(quarn_windows_wine_tests PRIVATE
  QUARN_TEST_STACK="$<TARGET_FILE:quarn-test-stack>"
  QUARN_WINE="${QUARN_WINE_DIR}/wine64"
  QUARN_WINE_PREFIX="${CMAKE_BINARY_DIR}/windows/wineprefix"
  QUARN_WINE_LOCALE="${CMAKE_BINARY_DIR}/windows/locale"
  QUARN_IPC_EXE="${_quarn_windows_tree}/tools/quarn-ipc.exe"
  QUARN_FAKE_JAVA_EXE="${_quarn_windows_tree}/tests/windows/quarn_windows_fake_java.exe")
add_dependencies(quarn_windows_wine_tests quarn-test-stack)
add_test(NAME windows.ipc_under_wine COMMAND bash ${_quarn_driver} host $<TARGET_FILE:quarn_windows_wine_tests>)
set_tests_properties(windows.ipc_under_wine PROPERTIES
  FIXTURES_REQUIRED "windows_prefix;windows_build" ENVIRONMENT "${_quarn_driver_env}"
  TIMEOUT 900 LABELS "loopback;windows")

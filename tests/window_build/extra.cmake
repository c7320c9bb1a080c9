# What the build puts into the executables: the embedded page, the icons, and the test-only commands in the tests'
# launcher alone. Only a build with the window has them.
if(TARGET quarn-launcher)
  add_executable(quarn_window_build_tests ${CMAKE_CURRENT_LIST_DIR}/launcher_build_checks.cpp)
  target_link_libraries(quarn_window_build_tests PRIVATE quarn_test_support quarn_embedded_page GTest::gtest_main)
  target_compile_definitions(quarn_window_build_tests PRIVATE
    QUARN_UI_DIST="${PROJECT_SOURCE_DIR}/ui/dist"
    QUARN_ICONS_DIR="${PROJECT_SOURCE_DIR}/icons"
    QUARN_EMBED_TOOL="$<TARGET_FILE:quarn-embed-page>"
    QUARN_LAUNCHER_PATH="$<TARGET_FILE:quarn-launcher>"
    QUARN_TEST_LAUNCHER_PATH="$<TARGET_FILE:quarn-test-launcher>")
  add_dependencies(quarn_window_build_tests quarn-launcher quarn-test-launcher quarn-embed-page)
  gtest_discover_tests(quarn_window_build_tests TEST_PREFIX "quarn_window_build_tests." PROPERTIES TIMEOUT 300
                       LABELS window_build DISCOVERY_TIMEOUT 60)
endif()

# The real window, driven by WebKitWebDriver under Xvfb; screenshots land in build/test-artifacts. It drives the
# tests' build of the launcher, which adds the test-only commands.
if(TARGET quarn-test-launcher)
  find_program(QUARN_XVFB_RUN xvfb-run REQUIRED)
  # Real pointer and key input through XTest (the web view's context menu never sees the driver's own).
  pkg_check_modules(XTEST REQUIRED IMPORTED_TARGET x11 xtst)
  add_executable(quarn-x-input ${CMAKE_CURRENT_LIST_DIR}/x_input.cpp)
  target_link_libraries(quarn-x-input PRIVATE PkgConfig::XTEST)
  add_test(NAME window.webdriver
    COMMAND ${CMAKE_COMMAND} -E env QUARN_X_INPUT=$<TARGET_FILE:quarn-x-input>
            ${QUARN_XVFB_RUN} -a -s "-screen 0 1920x1080x24"
            bash ${CMAKE_CURRENT_LIST_DIR}/run_window_tests.sh $<TARGET_FILE:quarn-test-launcher>
            ${CMAKE_BINARY_DIR}/test-artifacts)
  set_tests_properties(window.webdriver PROPERTIES LABELS window TIMEOUT 300 RUN_SERIAL TRUE)
endif()

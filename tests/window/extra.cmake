# The real window, driven by WebKitWebDriver under Xvfb; screenshots land in build/test-artifacts. It drives the
# tests' build of the launcher, which adds the test-only commands.
if(TARGET quarn-test-launcher)
  find_program(QUARN_XVFB_RUN xvfb-run REQUIRED)
  add_test(NAME window.webdriver
    COMMAND ${QUARN_XVFB_RUN} -a -s "-screen 0 1920x1080x24"
            bash ${CMAKE_CURRENT_LIST_DIR}/run_window_tests.sh $<TARGET_FILE:quarn-test-launcher>
            ${CMAKE_BINARY_DIR}/test-artifacts)
  set_tests_properties(window.webdriver PROPERTIES LABELS window TIMEOUT 300 RUN_SERIAL TRUE)
endif()

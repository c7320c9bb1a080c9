# The page: Vitest unit tests, and the built page in Debian's Chromium against a fake backend.
find_program(QUARN_NPM npm)
if(QUARN_NPM AND EXISTS ${PROJECT_SOURCE_DIR}/ui/package.json AND QUARN_FULL_BUILD)
  add_test(NAME ui_vitest COMMAND ${QUARN_NPM} --prefix ${PROJECT_SOURCE_DIR}/ui run test)
  add_test(NAME ui_browser COMMAND ${QUARN_NPM} --prefix ${PROJECT_SOURCE_DIR}/ui run test:e2e)
  set_tests_properties(ui_vitest PROPERTIES LABELS page TIMEOUT 300)
  set_tests_properties(ui_browser PROPERTIES LABELS page TIMEOUT 1500 RUN_SERIAL TRUE
    ENVIRONMENT "QUARN_IPC=$<TARGET_FILE:quarn-ipc>")
endif()
# The page in the real window under Xvfb, against a loopback configuration host.
if(TARGET quarn-launcher)
  find_program(QUARN_XVFB_RUN xvfb-run REQUIRED)
  add_test(NAME page.window
    COMMAND ${QUARN_XVFB_RUN} -a -s "-screen 0 1920x1080x24"
            bash ${PROJECT_SOURCE_DIR}/tests/window/run_window_tests.sh $<TARGET_FILE:quarn-launcher>
            ${CMAKE_BINARY_DIR}/test-artifacts ${CMAKE_CURRENT_LIST_DIR}/page_window.test.mjs)
  set_tests_properties(page.window PROPERTIES LABELS "page;window" TIMEOUT 300 RUN_SERIAL TRUE)
  # Sign-in and the 3-D skin preview in the window, against the loopback authentication server.
  add_test(NAME page.window.account
    COMMAND ${QUARN_XVFB_RUN} -a -s "-screen 0 1920x1080x24"
            bash ${PROJECT_SOURCE_DIR}/tests/window/run_window_tests.sh $<TARGET_FILE:quarn-launcher>
            ${CMAKE_BINARY_DIR}/test-artifacts ${CMAKE_CURRENT_LIST_DIR}/account_window.test.mjs)
  set_tests_properties(page.window.account PROPERTIES LABELS "page;window" TIMEOUT 300 RUN_SERIAL TRUE)
endif()
# A player's road in the real window against the loopback stack: sign in, install, play, console.
if(TARGET quarn-launcher AND TARGET quarn-test-stack)
  add_test(NAME page.play_window
    COMMAND ${QUARN_XVFB_RUN} -a -s "-screen 0 1920x1080x24"
            bash ${PROJECT_SOURCE_DIR}/tests/window/run_window_tests.sh $<TARGET_FILE:quarn-launcher>
            ${CMAKE_BINARY_DIR}/test-artifacts ${CMAKE_CURRENT_LIST_DIR}/play_window.test.mjs)
  set_tests_properties(page.play_window PROPERTIES LABELS "page;window" TIMEOUT 300 RUN_SERIAL TRUE
    ENVIRONMENT "QUARN_TEST_STACK=$<TARGET_FILE:quarn-test-stack>")
endif()

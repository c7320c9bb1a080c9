# The page: Vitest unit tests, and the built page in Debian's Chromium against a fake backend.
find_program(QUARN_NPM npm)
if(QUARN_NPM AND EXISTS ${PROJECT_SOURCE_DIR}/ui/package.json)
  add_test(NAME ui_vitest COMMAND ${QUARN_NPM} --prefix ${PROJECT_SOURCE_DIR}/ui run test)
  add_test(NAME ui_browser COMMAND ${QUARN_NPM} --prefix ${PROJECT_SOURCE_DIR}/ui run test:e2e)
  set_tests_properties(ui_vitest PROPERTIES LABELS page TIMEOUT 300)
  set_tests_properties(ui_browser PROPERTIES LABELS page TIMEOUT 900 RUN_SERIAL TRUE)
endif()

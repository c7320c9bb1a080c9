# The page-serving tests compress their own fixtures.
pkg_check_modules(QUARN_TEST_BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
target_link_libraries(quarn_app_tests PRIVATE PkgConfig::QUARN_TEST_BROTLIENC)

# The loopback stack of fake servers for end-to-end runs and the demo (not a test by itself).
add_executable(quarn-test-stack ${CMAKE_CURRENT_LIST_DIR}/quarn_test_stack.cpp)
target_link_libraries(quarn-test-stack PRIVATE quarn_test_support)
target_compile_definitions(quarn-test-stack PRIVATE QUARN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# A copy of the checkout alone in a fresh folder builds and starts the stack: nothing reads outside the checkout.
add_test(NAME stack.standalone
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/standalone_test.sh ${PROJECT_SOURCE_DIR} ${NODE_EXECUTABLE}
          "${CMAKE_CXX_COMPILER_LAUNCHER}")
set_tests_properties(stack.standalone PROPERTIES LABELS stack TIMEOUT 1800 PROCESSORS 2)

target_compile_definitions(quarn_stack_tests PRIVATE QUARN_TEST_STACK="$<TARGET_FILE:quarn-test-stack>")
add_dependencies(quarn_stack_tests quarn-test-stack)

# The account tests drive the standalone fake authentication server, which runs on Node (cmake/node.cmake).
target_sources(quarn_accounts_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fake_auth_server.cpp)
target_compile_definitions(quarn_accounts_tests PRIVATE QUARN_NODE_PATH="${NODE_EXECUTABLE}")

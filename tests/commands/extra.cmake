# quarn-ipc with a fault of the file layer installed from the environment (ipc_faults_host.cpp): a test host,
# never installed.
add_executable(quarn-ipc-faults ${PROJECT_SOURCE_DIR}/tools/quarn_ipc.cpp ${CMAKE_CURRENT_LIST_DIR}/ipc_faults_host.cpp)
target_link_libraries(quarn-ipc-faults PRIVATE quarn::app)
add_dependencies(quarn_commands_tests quarn-ipc-faults)
target_compile_definitions(quarn_commands_tests PRIVATE QUARN_IPC_FAULTS_PATH="$<TARGET_FILE:quarn-ipc-faults>")

# Node for the page's toolchain (Vite 7 needs 20.19 or newer) and for the tests that run on it. When the
# system's node is older, scripts/setup fetches one into .tools/node; that one comes first.
set(QUARN_NODE_TOOLS_DIR ${PROJECT_SOURCE_DIR}/.tools/node/bin)
if(EXISTS ${QUARN_NODE_TOOLS_DIR}/node)
  set(NODE_EXECUTABLE ${QUARN_NODE_TOOLS_DIR}/node CACHE FILEPATH "Node for the page and the tests" FORCE)
elseif(NOT EXISTS "${NODE_EXECUTABLE}")
  unset(NODE_EXECUTABLE CACHE)
  find_program(NODE_EXECUTABLE node REQUIRED)
endif()
execute_process(COMMAND ${NODE_EXECUTABLE} --version OUTPUT_VARIABLE quarn_node_version
  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE quarn_node_result)
string(REGEX REPLACE "^v" "" quarn_node_version "${quarn_node_version}")
if(NOT quarn_node_result EQUAL 0 OR quarn_node_version VERSION_LESS 20.19)
  message(FATAL_ERROR "${NODE_EXECUTABLE} is Node ${quarn_node_version}; the page needs 20.19 or newer. "
    "Run scripts/setup, which fetches one into .tools/node.")
endif()
get_filename_component(QUARN_NODE_BIN_DIR ${NODE_EXECUTABLE} DIRECTORY)
# npm and the page's tools start `node` from PATH: run them with this one first.
set(QUARN_WITH_NODE ${CMAKE_COMMAND} -E env "PATH=${QUARN_NODE_BIN_DIR}:$ENV{PATH}")

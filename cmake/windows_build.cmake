# The Windows cross build, included by the top-level CMakeLists.txt when the toolchain targets Windows.
# Libraries without a Windows build here (curl, OpenSSL, libzip, brotli, WebKit) stay out; header-only
# nlohmann-json and fmt come from the host's include folder.

enable_language(RC)
find_package(Threads REQUIRED)
# Wide-character Win32 everywhere; Windows 10 APIs; no min/max macros over std::min.
add_compile_definitions(UNICODE _UNICODE _WIN32_WINNT=0x0A00 NOMINMAX)

set(QUARN_HOST_INCLUDE_DIR /usr/include CACHE PATH "Where the header-only nlohmann-json and fmt are installed")
# Only these two folders are put on the path: the rest of the host's headers belong to glibc.
set(_quarn_header_dir ${CMAKE_BINARY_DIR}/header-only)
foreach(_dir nlohmann fmt)
  if(NOT EXISTS ${QUARN_HOST_INCLUDE_DIR}/${_dir})
    message(FATAL_ERROR "${QUARN_HOST_INCLUDE_DIR}/${_dir} is missing: run scripts/setup")
  endif()
  if(NOT EXISTS ${_quarn_header_dir}/${_dir})
    file(MAKE_DIRECTORY ${_quarn_header_dir})
    file(CREATE_LINK ${QUARN_HOST_INCLUDE_DIR}/${_dir} ${_quarn_header_dir}/${_dir} SYMBOLIC)
  endif()
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${_quarn_header_dir})
add_library(fmt::fmt INTERFACE IMPORTED)
target_include_directories(fmt::fmt SYSTEM INTERFACE ${_quarn_header_dir})
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)

add_subdirectory(src/platform)

# The platform-neutral part of src/lib, named file by file so that a new file needing a third-party library
# never breaks this build.
set(QUARN_WINDOWS_CORE_SOURCES
  atomic_file.cpp
  base64.cpp
  data_dir.cpp
  dispatch.cpp
  http_status.cpp
  instance_dirs.cpp
  json_read.cpp
  path_rules.cpp
  proxy_rules.cpp
  settings.cpp
  tasks.cpp
)
list(TRANSFORM QUARN_WINDOWS_CORE_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/src/lib/)
add_library(quarn_core STATIC ${QUARN_WINDOWS_CORE_SOURCES})
add_library(quarn::core ALIAS quarn_core)
target_link_libraries(quarn_core PUBLIC quarn::platform nlohmann_json::nlohmann_json fmt::fmt)
target_compile_definitions(quarn_core PRIVATE
  QUARN_AUTH_SERVER_DEFAULT="${QUARN_AUTH_SERVER_DEFAULT}"
  QUARN_CONFIG_URL_DEFAULT="${QUARN_CONFIG_URL_DEFAULT}"
  QUARN_LAUNCHER_KEY_MARKER="${QUARN_LAUNCHER_KEY_MARKER}")

# The executable's resources: version information, the icon group and the application manifest.
set(QUARN_WINDOWS_ICON ${PROJECT_SOURCE_DIR}/icons/icon.ico)
set(QUARN_WINDOWS_MANIFEST ${PROJECT_SOURCE_DIR}/src/app/windows/launcher.manifest)
configure_file(${PROJECT_SOURCE_DIR}/src/app/windows/launcher.rc.in ${CMAKE_BINARY_DIR}/launcher.rc @ONLY)
add_library(quarn_windows_resources OBJECT ${CMAKE_BINARY_DIR}/launcher.rc)
set_source_files_properties(${CMAKE_BINARY_DIR}/launcher.rc PROPERTIES
  OBJECT_DEPENDS "${QUARN_WINDOWS_ICON};${QUARN_WINDOWS_MANIFEST}")

if(QUARN_BUILD_TESTS)
  add_subdirectory(tests/windows)
endif()

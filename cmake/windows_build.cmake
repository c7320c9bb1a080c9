# The Windows cross build, included by the top-level CMakeLists.txt when the toolchain targets Windows (which
# then builds every library of src/ and quarn-ipc on what this sets up). curl (Schannel), libzip, zlib and Brotli's decoder come from the folder that
# scripts/windows-deps builds; header-only nlohmann-json and fmt from the host's include folder. OpenSSL and
# WebKit stay out (SHA-1 is CNG's here, and the WebView2 host cannot be built).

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

set(QUARN_WINDOWS_DEPS_DIR "" CACHE PATH "The folder scripts/windows-deps prints (static curl, libzip, zlib, Brotli)")
if(NOT EXISTS "${QUARN_WINDOWS_DEPS_DIR}/.complete")
  message(FATAL_ERROR "QUARN_WINDOWS_DEPS_DIR does not name a folder built by scripts/windows-deps")
endif()
# quarn_windows_dep(TARGET LIBRARY [DEFINITIONS defs...] [LINK libs...])
function(quarn_windows_dep target library)
  cmake_parse_arguments(PARSE_ARGV 2 dep "" "" "DEFINITIONS;LINK")
  add_library(${target} STATIC IMPORTED)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${QUARN_WINDOWS_DEPS_DIR}/lib/${library}
    INTERFACE_INCLUDE_DIRECTORIES ${QUARN_WINDOWS_DEPS_DIR}/include
    INTERFACE_COMPILE_DEFINITIONS "${dep_DEFINITIONS}" INTERFACE_LINK_LIBRARIES "${dep_LINK}")
endfunction()
quarn_windows_dep(ZLIB::ZLIB libz.a)
quarn_windows_dep(libzip::zip libzip.a DEFINITIONS ZIP_STATIC LINK ZLIB::ZLIB advapi32)
quarn_windows_dep(CURL::libcurl libcurl.a DEFINITIONS CURL_STATICLIB LINK ws2_32 crypt32 bcrypt secur32 iphlpapi)
quarn_windows_dep(brotli::common libbrotlicommon.a)
quarn_windows_dep(brotli::dec libbrotlidec.a LINK brotli::common)

# The executable's resources: version information, the icon group and the application manifest.
set(QUARN_WINDOWS_ICON ${PROJECT_SOURCE_DIR}/icons/icon.ico)
set(QUARN_WINDOWS_MANIFEST ${PROJECT_SOURCE_DIR}/src/app/windows/launcher.manifest)
configure_file(${PROJECT_SOURCE_DIR}/src/app/windows/launcher.rc.in ${CMAKE_BINARY_DIR}/launcher.rc @ONLY)
add_library(quarn_windows_resources OBJECT ${CMAKE_BINARY_DIR}/launcher.rc)
set_source_files_properties(${CMAKE_BINARY_DIR}/launcher.rc PROPERTIES
  OBJECT_DEPENDS "${QUARN_WINDOWS_ICON};${QUARN_WINDOWS_MANIFEST}")

# What the build puts into the executable: the embedded page and the icons.
if(TARGET quarn-launcher)
  target_link_libraries(quarn_window_build_tests PRIVATE quarn_embedded_page)
  target_compile_definitions(quarn_window_build_tests PRIVATE
    QUARN_UI_DIST="${PROJECT_SOURCE_DIR}/ui/dist"
    QUARN_ICONS_DIR="${PROJECT_SOURCE_DIR}/icons"
    QUARN_EMBED_TOOL="$<TARGET_FILE:quarn-embed-page>"
    QUARN_LAUNCHER_PATH="$<TARGET_FILE:quarn-launcher>")
  add_dependencies(quarn_window_build_tests quarn-launcher quarn-embed-page)
endif()
